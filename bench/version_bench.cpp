/*
 * Times one bare call to qzcommon_jtQq0GW21f, with DoNotOptimize keeping its result alive.
 */
#include <benchmark/benchmark.h>

#include "mirk.h"

namespace {

void BM_Version(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qzcommon_jtQq0GW21f());
}
BENCHMARK(BM_Version);

}  // namespace
