// Corner detection: the whole entry point, its front end (working colour
// image, grey, downscale to 640) and OpenCV's nearest front end (RGBA to grey,
// area resize to 640), single-threaded, on synthetic page photos.
#include <map>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "common/fast_area_resize.h"
#include "mirk.h"
#include "scanner/corner_detection.h"
#include "scanner/entry_frame.h"
#include "support/synthetic_page.h"

namespace {

const cv::Mat& photo(int width, int height) {
  static std::map<std::pair<int, int>, cv::Mat> photos;
  cv::Mat& p = photos[{width, height}];
  if (p.empty()) {
    mirk::test::PageScene scene;
    scene.frame = cv::Size(width, height);
    scene.corners = mirk::test::cornersInFrame(
        scene.frame, {{{0.22f, 0.12f}, {0.80f, 0.08f}, {0.86f, 0.90f}, {0.15f, 0.84f}}});
    scene.background = mirk::test::PageBackground::kTextured;
    scene.unevenLight = true;
    p = mirk::test::drawSyntheticPage(scene);
  }
  return p;
}

// Runs OpenCV on the calling thread for the benchmark's duration.
class SingleThreaded {
 public:
  SingleThreaded() : previous_(cv::getNumThreads()) { cv::setNumThreads(1); }
  ~SingleThreaded() { cv::setNumThreads(previous_); }

 private:
  int previous_;
};

void setRate(benchmark::State& state, const cv::Mat& image) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(image.total()) * 1e-6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_CornerEntry(benchmark::State& state) {
  const cv::Mat& rgba = photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const SingleThreaded single;
  unsigned c[8];
  for (auto _ : state) {
    vellumCraft_yneFhnu7Qx(rgba.data, static_cast<unsigned>(rgba.cols),
                           static_cast<unsigned>(rgba.rows), 0, c[0], c[1], c[2], c[3], c[4],
                           c[5], c[6], c[7]);
    benchmark::DoNotOptimize(c);
  }
  setRate(state, rgba);
}

// The entry point's work before the search: grey from the RGBA pixels, resize.
void BM_CornerFrontEnd(benchmark::State& state) {
  const cv::Mat& rgba = photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const SingleThreaded single;
  for (auto _ : state) {
    cv::Mat grey;
    mirk::toGrayFast(rgba, grey);
    const double s = 640.0 / std::max(grey.cols, grey.rows);
    mirk::fastAreaResize(grey, grey, cv::Size(0, 0), s, s, cv::INTER_AREA);
    benchmark::DoNotOptimize(grey.data);
  }
  setRate(state, rgba);
}

// The same through the B, G, R working colour image, as the other scanner
// entry points start.
void BM_CornerFrontEndViaWorkingColour(benchmark::State& state) {
  const cv::Mat& rgba = photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const SingleThreaded single;
  for (auto _ : state) {
    const cv::Mat colour = mirk::toWorkingColour(rgba);
    cv::Mat grey;
    mirk::toGrayFast(colour, grey);
    const double s = 640.0 / std::max(grey.cols, grey.rows);
    mirk::fastAreaResize(grey, grey, cv::Size(0, 0), s, s, cv::INTER_AREA);
    benchmark::DoNotOptimize(grey.data);
  }
  setRate(state, rgba);
}

// Peer: OpenCV's RGBA to grey, then an area resize to a longer side of 640.
void BM_OpenCvFrontEnd(benchmark::State& state) {
  const cv::Mat& rgba = photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const SingleThreaded single;
  for (auto _ : state) {
    cv::Mat grey, small;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    const double s = 640.0 / std::max(grey.cols, grey.rows);
    cv::resize(grey, small, cv::Size(0, 0), s, s, cv::INTER_AREA);
    benchmark::DoNotOptimize(small.data);
  }
  setRate(state, rgba);
}

#define MIRK_CORNER_SIZES Args({4032, 3024})->Args({1920, 1080})->Args({1280, 720})
BENCHMARK(BM_CornerEntry)->MIRK_CORNER_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerFrontEnd)->MIRK_CORNER_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerFrontEndViaWorkingColour)->MIRK_CORNER_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvFrontEnd)->MIRK_CORNER_SIZES->Unit(benchmark::kMillisecond);

}  // namespace
