// The scheduler's own cost: a job whose indices do nothing, run on the four
// workers, so that every figure is wake-up plus claims and records.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "common/job_list.h"

namespace {

class EmptyJob : public mirk::RowJob {
 public:
  explicit EmptyJob(int32_t total) : RowJob(total, 8) {}
  void run(uint32_t) override {}
};

// Arg: the number of indices (the rows or row pairs of a frame).
void BM_EmptyJob(benchmark::State& state) {
  EmptyJob job(static_cast<int32_t>(state.range(0)));
  mirk::JobList list;
  list.add(&job);
  for (auto _ : state) list.run();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EmptyJob)
    ->Arg(1)
    ->Arg(540)
    ->Arg(1080)
    ->Arg(1512)
    ->Arg(3024)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
