#include "common/worker_pool.h"

#include <pthread.h>

namespace mirk {

// Constant-initialised: usable before and during static initialisation.
std::mutex callerMutex;

// Priority 102 puts the pool right after the error handler (priority 101).
// Its destructor runs when the library is unloaded or the process exits.
WorkerPool theWorkerPool __attribute__((init_priority(102)));

WorkerPool::WorkerPool() {
  // The first workers may already run while the later ones are started; they
  // touch only the fields guarded by `mutex`.
  threads.reserve(kWorkerCount);
  for (int i = 0; i < kWorkerCount; ++i) threads.emplace_back(&WorkerPool::workerLoop, this);
}

WorkerPool::~WorkerPool() {
  {
    std::unique_lock<std::mutex> lock(mutex);
    stopMask = kAllWorkers;
    startCondition.notify_all();
    stoppedCondition.wait(lock, [this] { return stopMask == 0; });
  }
  for (std::thread& thread : threads) thread.join();
}

void WorkerPool::workerLoop() {
  std::unique_lock<std::mutex> lock(mutex);
  // Indices follow the order in which the workers first obtain the mutex.
  const uint32_t bit = 1u << threadCounter;
  ++threadCounter;
  pthread_setname_np(pthread_self(), "qz_thread");  // a failure leaves the name as it is
  while ((stopMask & bit) == 0) {
    startCondition.wait(lock, [this, bit] { return ((runMask | stopMask) & bit) != 0; });
    if ((stopMask & bit) != 0) break;  // a stop wins over a pending run
    lock.unlock();
    task();
    lock.lock();
    runMask &= ~bit;
    if (runMask == 0) doneCondition.notify_all();
  }
  stopMask &= ~bit;
  if (stopMask == 0) stoppedCondition.notify_all();
}

void runOnAllWorkers(WorkerPool& pool, const std::function<void()>& task) {
  if (!task) return;
  std::lock_guard<std::mutex> callerLock(callerMutex);
  std::function<void()> local = task;  // destroyed after the pool's mutex is released
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.task = local;  // releases the previous run's copy
  pool.runMask = WorkerPool::kAllWorkers;
  pool.startCondition.notify_all();
  pool.doneCondition.wait(lock, [&pool] { return pool.runMask == 0; });
}

void runOnAllWorkers(const std::function<void()>& task) { runOnAllWorkers(theWorkerPool, task); }

}  // namespace mirk
