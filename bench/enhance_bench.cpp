// Document enhancement: the entry point at camera sizes, and each stage alone
// at the working size, beside the cosine transforms that bound the flattening.
// Each runs with one OpenCV thread and with OpenCV's default; the CPU column
// is the whole process's, so CPU / Time is the number of cores kept busy.
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "mirk.h"
#include "opencv_threads.h"
#include "scanner/enhance.h"
#include "scanner/flatten.h"

using mirk::flattenGradients;

namespace {

// A B, G, R page under uneven light with rows of dark strokes.
cv::Mat page(int cols, int rows) {
  cv::Mat image(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const float across = static_cast<float>(x) / cols + static_cast<float>(y) / rows;
      const float light = 1.0f - 0.5f * across / 2.0f;
      const bool ink = (y % 40) < 14 && (x % 24) < 3;
      const float level = ink ? 40.0f : 235.0f;
      image.at<cv::Vec3b>(y, x) = cv::Vec3b::all(cv::saturate_cast<uchar>(level * light));
    }
  }
  return image;
}

cv::Mat pageRgba(int cols, int rows) {
  cv::Mat rgba;
  cv::cvtColor(page(cols, rows), rgba, cv::COLOR_BGR2RGBA);
  return rgba;
}

using mirk::bench::OpenCvThreads;

// The last argument of every benchmark below: OpenCV threads, 1 or the default.
void withThreads(benchmark::internal::Benchmark* b, std::vector<int64_t> args) {
  for (const int64_t threads : {1, 0}) {
    std::vector<int64_t> withCount = args;
    withCount.push_back(threads);
    b->Args(withCount);
  }
}

void setPixels(benchmark::State& state, double pixels) {
  state.counters["MP/s"] =
      benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EnhanceEntry(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const OpenCvThreads threads(static_cast<int>(state.range(2)));
  const cv::Mat input = pageRgba(cols, rows);
  cv::Mat output(rows, cols, CV_8UC4);
  for (auto _ : state) {
    vellumCraft_epVs6Dykdr(input.data, cols, rows, static_cast<unsigned>(input.step), output.data,
                           static_cast<unsigned>(output.step));
    benchmark::ClobberMemory();
  }
  setPixels(state, double{1.0} * cols * rows);
}
BENCHMARK(BM_EnhanceEntry)
    ->ArgNames({"cols", "rows", "threads"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      withThreads(b, {4032, 3024});
      withThreads(b, {1920, 1080});
      withThreads(b, {720, 1280});
    })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The stages at the working size, each with one OpenCV thread and the default.
void stageArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads"});
  withThreads(b, {});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

constexpr int kCols = 1600, kRows = 1200;  // the working size of 4:3 photos

// Peer of the flattening: one forward and one inverse transform of a plane.
void BM_DctIdctPlane(benchmark::State& state) {
  const OpenCvThreads threads(static_cast<int>(state.range(0)));
  cv::Mat plane(kRows, kCols, CV_32F);
  cv::randu(plane, 0.0, 255.0);
  cv::Mat coefficients, back;
  for (auto _ : state) {
    cv::dct(plane, coefficients, 0);
    cv::idct(coefficients, back, 0);
    benchmark::DoNotOptimize(back.data);
  }
  setPixels(state, double{1.0} * kCols * kRows);
}
BENCHMARK(BM_DctIdctPlane)->Apply(stageArgs);

void BM_FlattenGradients(benchmark::State& state) {
  const OpenCvThreads threads(static_cast<int>(state.range(0)));
  const cv::Mat image = page(kCols, kRows);
  cv::Mat result;
  for (auto _ : state) {
    flattenGradients(image, result, 6.0f);
    benchmark::DoNotOptimize(result.data);
  }
  setPixels(state, double{1.0} * kCols * kRows);
}
BENCHMARK(BM_FlattenGradients)->Apply(stageArgs);

void BM_DarkenEdges(benchmark::State& state) {
  const OpenCvThreads threads(static_cast<int>(state.range(0)));
  const cv::Mat image = page(kCols, kRows);
  cv::Mat result;
  for (auto _ : state) {
    mirk::darkenEdges(image, result);
    benchmark::DoNotOptimize(result.data);
  }
  setPixels(state, double{1.0} * kCols * kRows);
}
BENCHMARK(BM_DarkenEdges)->Apply(stageArgs);

// The in-place stages, each on a fresh copy of the page (copy included).
template <void (*Stage)(cv::Mat&)>
void BM_InPlaceStage(benchmark::State& state) {
  const OpenCvThreads threads(static_cast<int>(state.range(0)));
  const cv::Mat image = page(kCols, kRows);
  cv::Mat work;
  for (auto _ : state) {
    image.copyTo(work);
    Stage(work);
    benchmark::DoNotOptimize(work.data);
  }
  setPixels(state, double{1.0} * kCols * kRows);
}

void sharpenInPlace(cv::Mat& image) { mirk::sharpenLuma(image, image); }

BENCHMARK(BM_InPlaceStage<mirk::applyToneCurve>)->Name("BM_ApplyToneCurve")->Apply(stageArgs);
BENCHMARK(BM_InPlaceStage<sharpenInPlace>)->Name("BM_SharpenLuma")->Apply(stageArgs);
BENCHMARK(BM_InPlaceStage<mirk::boostSaturation>)->Name("BM_BoostSaturation")->Apply(stageArgs);

// 4032 x 3024 down to the working size.
void BM_ResizeToWorking(benchmark::State& state) {
  const OpenCvThreads threads(static_cast<int>(state.range(0)));
  const cv::Mat image = page(4032, 3024);
  cv::Mat scaled;
  for (auto _ : state) {
    cv::resize(image, scaled, cv::Size(kCols, kRows), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(scaled.data);
  }
  setPixels(state, 4032.0 * 3024.0);
}
BENCHMARK(BM_ResizeToWorking)->Apply(stageArgs);

// A 720 x 1280 input: back from its 900 x 1600 working size.
void BM_ResizeBack(benchmark::State& state) {
  const OpenCvThreads threads(static_cast<int>(state.range(0)));
  const cv::Mat result = page(900, 1600);
  cv::Mat enhanced;
  for (auto _ : state) {
    cv::resize(result, enhanced, cv::Size(720, 1280), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(enhanced.data);
  }
  setPixels(state, 720.0 * 1280.0);
}
BENCHMARK(BM_ResizeBack)->Apply(stageArgs);

// A 4032 x 3024 input: the working change, interpolated and added.
void BM_TransferByDifference(benchmark::State& state) {
  const OpenCvThreads threads(static_cast<int>(state.range(0)));
  const cv::Mat colour = page(4032, 3024);
  cv::Mat working;
  cv::resize(colour, working, cv::Size(kCols, kRows), 0, 0, cv::INTER_AREA);
  const cv::Mat changed = working + cv::Scalar::all(9);
  cv::Mat enhanced;
  for (auto _ : state) {
    cv::Mat scaled = working, result = changed;  // headers: released by the transfer
    mirk::transferByDifference(result, scaled, colour, enhanced);
    benchmark::DoNotOptimize(enhanced.data);
  }
  setPixels(state, 4032.0 * 3024.0);
}
BENCHMARK(BM_TransferByDifference)->Apply(stageArgs);

}  // namespace
