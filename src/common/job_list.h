#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace mirk {

// The cache line size that the scheduler's fields are laid out for.
constexpr size_t kCacheLine = 64;

// A piece of work cut into `total` indices that may run in any order on any
// worker. The job records its finished work as a finished prefix: every index
// below `completed` has finished, and `doneMask` holds the finished indices
// beyond it.
//
// Jobs can be chained: a job with an `upstream` consumes that job's output and
// is handed an index only once the upstream is far enough ahead; a job with a
// `downstream` is held back while its downstream lags. The owner links jobs
// by setting `upstream`, `downstream` and `lag` before a run.
class RowJob {
 public:
  // The widest window: doneMask holds one bit per index beyond the prefix.
  static constexpr int32_t kMaxWindow = 32;

  // A window outside 1 to kMaxWindow is an OpenCV assertion failure: with 0
  // no index is ever handed out, and beyond kMaxWindow a record would shift
  // a bit past doneMask.
  RowJob(int32_t total, int32_t window);
  virtual ~RowJob() = default;
  RowJob(const RowJob&) = delete;
  RowJob& operator=(const RowJob&) = delete;

  // Does the work of one index (below `total`); called with no lock held.
  virtual void run(uint32_t index) = 0;
  // Nothing calls it.
  virtual void reservedHook() {}
  // Called once per run, when the finished prefix reaches `total`, with the
  // job's mutex held.
  virtual void onComplete(int32_t /*total*/) {}
  // Called at the start of each run, after the counters are reset, with no
  // worker running.
  virtual void onReset() {}

  // Fixed during a run.
  int32_t total;   // the indices are 0 to total - 1
  int32_t window;  // an index is handed out only while below completed + window; 1 to 32
  RowJob* upstream = nullptr;    // not owned
  RowJob* downstream = nullptr;  // not owned
  int32_t lag = 0;  // how far, in this job's indices, the upstream must be ahead

  // Guards nextIndex, completed and doneMask: every change to them is made
  // under it. A chained job's claim reads another job's nextIndex or
  // completed without that job's mutex: hence the two are atomics, stored
  // with release and read there with acquire, so that a consumer that sees
  // an upstream's prefix also sees the rows behind it.
  // The four share a cache line of their own: every claim and record moves
  // it between the workers, and the fields that the workers only read (the
  // ones above, and a concrete job's image headers) stay out of it.
  alignas(kCacheLine) std::mutex mutex;
  std::atomic<uint32_t> nextIndex{0};  // the next index to hand out
  std::atomic<uint32_t> completed{0};  // the finished prefix
  uint32_t doneMask = 0;  // bit k: index completed + k has finished; bit 0 clear between records

 private:
  // Closes the line above: without it a derived job's first fields would be
  // laid out in its unused end.
  [[maybe_unused]] alignas(kCacheLine) unsigned char endOfCounters_[1] = {};
};

// The outcome of one claim attempt on one job: an index (0 or more) or one of
// the reasons why none was handed out.
enum class ClaimResult : int32_t {
  AllHandedOut = -1,       // nextIndex has reached total
  WindowFull = -2,         // nextIndex is window or more beyond the finished prefix
  WaitingUpstream = -3,    // the upstream has not finished enough
  DownstreamLagging = -4,  // the downstream is too far behind
  Busy = -5,               // another worker holds the job's mutex
};

// One claim attempt: try-locks the job's mutex and, if every rule allows,
// hands out nextIndex and advances it. Sums wrap at 32 bits; the chain rules
// compare 32-bit products as signed values.
ClaimResult claimIndex(RowJob& job);

// Records that `index`, handed out by claimIndex, has finished: advances the
// finished prefix over the finished indices and calls onComplete when it
// reaches total. Returns whether the prefix advanced.
bool recordFinishedIndex(RowJob& job, uint32_t index);

// The jobs of one run, spread over the four workers of theWorkerPool.
class JobList {
 public:
  JobList() = default;
  JobList(const JobList&) = delete;
  JobList& operator=(const JobList&) = delete;

  // Appends a job without taking ownership; the job must outlive the list.
  void add(RowJob* job);
  // Resets the list and its jobs and runs every index of every job exactly
  // once on the workers; returns when all four workers have left. Jobs later
  // in the list are considered once earlier ones have handed out all their
  // indices or lag their downstream. The last job must have no downstream.
  void run();

 private:
  friend void scheduleJobs(JobList& list);

  std::vector<std::shared_ptr<RowJob>> jobs;  // deleters do nothing; unchanged during a run

  // Guards wakeFlag, doneFlag and waiterCount. A worker never holds it
  // together with a job's mutex. `condition` is only broadcast, after the
  // mutex has been released. waiterCount changes only under the mutex; a
  // worker whose record advanced a prefix reads it first without the mutex
  // and takes the mutex only if some worker waits.
  alignas(kCacheLine) std::mutex mutex;
  std::condition_variable condition;  // idle workers wait here
  bool wakeFlag = false;  // a prefix advanced or the list ended while a worker waited
  bool doneFlag = false;  // the last job has handed out all its indices
  std::atomic<int32_t> waiterCount{0};  // workers waiting on condition
};

// The task that every worker runs during JobList::run: claims, runs and
// records indices until the list is done.
void scheduleJobs(JobList& list);

}  // namespace mirk
