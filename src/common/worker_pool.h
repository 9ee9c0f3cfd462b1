#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirk {

// Four worker threads, started when the pool is built, that run one task at a
// time: every worker calls the task once per run while the calling thread
// waits. The library's single pool, theWorkerPool, lives from load to unload.
class WorkerPool {
 public:
  static constexpr int kWorkerCount = 4;
  static constexpr uint32_t kAllWorkers = (1u << kWorkerCount) - 1;

  // Starts the four workers; returns without waiting for them to go idle.
  WorkerPool();
  // Stops and joins the four workers. No run may be in progress.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  friend void runOnAllWorkers(WorkerPool& pool, const std::function<void()>& task);

  // The body of each worker thread, from start to stop.
  void workerLoop();

  // Filled by the constructor, joined by the destructor; no worker touches it.
  std::vector<std::thread> threads;

  // Guards every field below it. A worker holds it at all times except while
  // it runs the task or waits. Lock order: callerMutex, then this mutex.
  // Every wake-up is a notify_all made with this mutex held.
  std::mutex mutex;
  std::condition_variable startCondition;    // workers: their run or stop bit is set
  std::condition_variable doneCondition;     // caller: runMask is 0
  std::condition_variable stoppedCondition;  // destructor: stopMask is 0
  uint32_t runMask = 0;   // bit i: worker i is to run the task, or is running it
  uint32_t stopMask = 0;  // bit i: worker i is to stop
  // The current run's task, or the last run's until the next run replaces it.
  // A worker calls it without the mutex while its run bit is set; it is only
  // assigned while runMask is 0.
  std::function<void()> task;
  int32_t threadCounter = 0;  // the next worker index to hand out
};

// The library's pool, built at load after the error handler is installed.
extern WorkerPool theWorkerPool;

// Makes whole runs follow one another: held by a caller for its whole run.
extern std::mutex callerMutex;

// Has each of the pool's four workers call `task` once and returns when all
// four have returned from it; the calling thread never calls it. Runs from
// several threads are served one after another. `task` must not call
// runOnAllWorkers itself. An empty task returns at once.
void runOnAllWorkers(WorkerPool& pool, const std::function<void()>& task);

// runOnAllWorkers on theWorkerPool.
void runOnAllWorkers(const std::function<void()>& task);

}  // namespace mirk
