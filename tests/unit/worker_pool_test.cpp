#include "common/worker_pool.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace mirk {
namespace {

// Which threads called a task, and what each called itself.
struct CallLog {
  std::mutex mutex;
  std::vector<std::thread::id> callers;
  std::vector<std::string> names;

  std::function<void()> task() {
    return [this] {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::lock_guard<std::mutex> lock(mutex);
      callers.push_back(std::this_thread::get_id());
      names.emplace_back(name);
    };
  }
};

// Each run: four calls, on four distinct workers named "qz_thread", never
// on the caller; and every run uses the same four threads.
void expectFourWorkerCalls(const CallLog& log, size_t runs) {
  ASSERT_EQ(log.callers.size(), 4 * runs);
  std::set<std::thread::id> all;
  for (size_t run = 0; run < runs; ++run) {
    std::set<std::thread::id> distinct(log.callers.begin() + 4 * run,
                                       log.callers.begin() + 4 * run + 4);
    EXPECT_EQ(distinct.size(), 4u) << "run " << run;
    all.insert(distinct.begin(), distinct.end());
  }
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(all.count(std::this_thread::get_id()), 0u);
  for (const std::string& name : log.names) EXPECT_EQ(name, "qz_thread");
}

TEST(WorkerPool, EachRunCallsTheTaskOnceOnEachWorkerAndNeverOnTheCaller) {
  CallLog log;
  constexpr size_t kRuns = 20;
  for (size_t run = 0; run < kRuns; ++run) {
    runOnAllWorkers(log.task());
    // Returned only after all four calls.
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.callers.size(), 4 * (run + 1));
  }
  expectFourWorkerCalls(log, kRuns);
}

TEST(WorkerPool, RunsFromTwoHostThreadsNeverOverlap) {
  std::atomic<int> inFlight[2] = {{0}, {0}};
  std::atomic<int> calls[2] = {{0}, {0}};
  std::atomic<bool> overlapped{false};
  constexpr int kRuns = 50;
  auto host = [&](int me) {
    for (int run = 0; run < kRuns; ++run) {
      runOnAllWorkers([&, me] {
        inFlight[me].fetch_add(1);
        if (inFlight[1 - me].load() != 0) overlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (inFlight[1 - me].load() != 0) overlapped = true;
        calls[me].fetch_add(1);
        inFlight[me].fetch_sub(1);
      });
    }
  };
  std::thread first(host, 0), second(host, 1);
  first.join();
  second.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(calls[0].load(), 4 * kRuns);
  EXPECT_EQ(calls[1].load(), 4 * kRuns);
}

TEST(WorkerPool, StopsCleanlyWhenDestroyedAtOnceOrRunAtOnce) {
  // Destroyed, or run, before its workers have reached their first wait.
  for (int round = 0; round < 20; ++round) {
    { WorkerPool pool; }
    CallLog log;
    {
      WorkerPool pool;
      runOnAllWorkers(pool, log.task());
    }
    expectFourWorkerCalls(log, 1);
  }
}

TEST(WorkerPool, AnEmptyTaskReturnsAtOnce) {
  runOnAllWorkers(std::function<void()>());
  CallLog log;
  runOnAllWorkers(log.task());  // the pool still serves runs afterwards
  expectFourWorkerCalls(log, 1);
}

}  // namespace
}  // namespace mirk
