#include "common/job_list.h"

#include <algorithm>
#include <climits>
#include <functional>

#include <opencv2/core.hpp>

#include "common/worker_pool.h"

namespace mirk {

namespace {

// The two's-complement reading of a 32-bit value (GCC and Clang define the
// conversion as modular).
int32_t asSigned(uint32_t value) { return static_cast<int32_t>(value); }

// Wakes the waiting workers, if any, after a prefix advanced or the list
// ended. Returns with the list's mutex released.
void wakeWaiters(std::unique_lock<std::mutex>& lock, bool& wakeFlag,
                 const std::atomic<int32_t>& waiterCount, std::condition_variable& condition) {
  const bool wake = waiterCount.load() != 0;
  if (wake) wakeFlag = true;
  lock.unlock();
  if (wake) condition.notify_all();
}

}  // namespace

static_assert(sizeof(RowJob::doneMask) * CHAR_BIT == RowJob::kMaxWindow,
              "one doneMask bit per index of the window");

RowJob::RowJob(int32_t total, int32_t window) : total(total), window(window) {
  CV_Assert(1 <= window && window <= kMaxWindow);
}

ClaimResult claimIndex(RowJob& job) {
  std::unique_lock<std::mutex> lock(job.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return ClaimResult::Busy;

  const uint32_t total = static_cast<uint32_t>(job.total);
  const uint32_t next = job.nextIndex.load(std::memory_order_relaxed);
  const uint32_t completed = job.completed.load(std::memory_order_relaxed);
  if (next >= total) return ClaimResult::AllHandedOut;
  if (next >= completed + static_cast<uint32_t>(job.window)) return ClaimResult::WindowFull;

  if (const RowJob* up = job.upstream) {
    // The upstream must have finished a greater share of its indices than
    // (next + lag) / total, unless it is finished.
    const uint32_t upCompleted = up->completed.load(std::memory_order_acquire);
    const uint32_t upTotal = static_cast<uint32_t>(up->total);
    if (asSigned(total * upCompleted) <=
            asSigned(upTotal * (next + static_cast<uint32_t>(job.lag))) &&
        upCompleted < upTotal) {
      return ClaimResult::WaitingUpstream;
    }
  }
  if (const RowJob* down = job.downstream) {
    // This job's finished share may not exceed the share that the downstream
    // reaches with its next index, its window and its margin.
    const uint32_t downNext = down->nextIndex.load(std::memory_order_acquire);
    const uint32_t reach = static_cast<uint32_t>(down->window) + downNext +
                           static_cast<uint32_t>(down->lag);
    if (asSigned(static_cast<uint32_t>(down->total) * completed) > asSigned(total * reach)) {
      return ClaimResult::DownstreamLagging;
    }
  }
  job.nextIndex.store(next + 1, std::memory_order_release);
  return static_cast<ClaimResult>(next);
}

bool recordFinishedIndex(RowJob& job, uint32_t index) {
  std::lock_guard<std::mutex> lock(job.mutex);
  const uint32_t completed = job.completed.load(std::memory_order_relaxed);
  // index - completed is below window (at most 32, checked where the job
  // was made): the claim saw to it.
  job.doneMask |= 1u << (index - completed);
  uint32_t count = 0;
  while ((job.doneMask & 1u) != 0) {
    job.doneMask >>= 1;
    ++count;
  }
  if (count == 0) return false;
  job.completed.store(completed + count, std::memory_order_release);
  if (completed + count >= static_cast<uint32_t>(job.total)) job.onComplete(job.total);
  return true;
}

void JobList::add(RowJob* job) { jobs.emplace_back(job, [](RowJob*) {}); }

void JobList::run() {
  doneFlag = false;
  waiterCount.store(0);
  wakeFlag = false;
  // No worker is running: no lock needed.
  for (const std::shared_ptr<RowJob>& job : jobs) {
    job->nextIndex.store(0, std::memory_order_relaxed);
    job->completed.store(0, std::memory_order_relaxed);
    job->doneMask = 0;
    job->onReset();
  }
  runOnAllWorkers([this] { scheduleJobs(*this); });
}

void scheduleJobs(JobList& list) {
  const int count = static_cast<int>(list.jobs.size());
  if (count == 0) return;
  // This worker considers the jobs from scanTop down to scanFloor.
  int scanTop = 0;
  int scanFloor = 0;
  for (;;) {
    // One pass, from the top of the view down, ending at the first claim.
    int position = scanTop;
    bool sawBusy = false;
    bool passAgain = false;
    while (position >= scanFloor && !passAgain) {
      RowJob& job = *list.jobs[static_cast<size_t>(position)];
      const ClaimResult result = claimIndex(job);
      if (static_cast<int32_t>(result) >= 0) {
        const uint32_t index = static_cast<uint32_t>(result);
        job.run(index);
        // The list's mutex only if some worker waits. Unlocked, the read
        // misses only a worker that counts itself in after it, one that a
        // read under the mutex would miss as well (it locks after this
        // worker): it sleeps until the next advance or the end of the list.
        // The end itself is never missed: doneFlag is set and waiterCount
        // read under the mutex, and a worker tests doneFlag under it before
        // counting itself in. Nor is the end kept from coming: this worker
        // passes again before it may wait, and a pass ends in a wait only
        // while an index is still running on another worker, whose record
        // is followed by a pass of its own.
        if (recordFinishedIndex(job, index) && list.waiterCount.load() != 0) {
          std::unique_lock<std::mutex> lock(list.mutex);
          wakeWaiters(lock, list.wakeFlag, list.waiterCount, list.condition);
        }
        passAgain = true;
        continue;
      }
      switch (result) {
        case ClaimResult::AllHandedOut:
          if (position >= count - 1) {
            // The last job decides the end of the list.
            std::unique_lock<std::mutex> lock(list.mutex);
            list.doneFlag = true;
            wakeWaiters(lock, list.wakeFlag, list.waiterCount, list.condition);
            return;
          }
          scanFloor = position + 1;
          scanTop = std::max(scanTop, scanFloor);
          passAgain = true;
          break;
        case ClaimResult::DownstreamLagging:
          if (position < scanTop) {
            --position;
          } else {
            scanTop = position + 1;  // take in the downstream job
            passAgain = true;
          }
          break;
        case ClaimResult::Busy:
          sawBusy = true;
          --position;
          break;
        default:  // WindowFull, WaitingUpstream
          --position;
          break;
      }
    }
    if (passAgain || sawBusy) continue;  // a busy job is tried again without waiting

    std::unique_lock<std::mutex> lock(list.mutex);
    if (list.doneFlag) return;
    list.wakeFlag = false;
    ++list.waiterCount;
    list.condition.wait(lock, [&list] { return list.wakeFlag; });
    --list.waiterCount;
  }
}

}  // namespace mirk
