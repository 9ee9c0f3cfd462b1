// Camera frames through the entry points, beside their peers: libyuv (single
// thread), OpenCV's cvtColor and resize, and the bare cost of waking four
// sleeping threads on a condition variable. Every figure is wall time.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#if defined(MIRK_HAVE_LIBYUV)
#include <libyuv.h>
#endif

#include "mirk.h"
#include "opencv_threads.h"

namespace {

// A frame's planes, packed, with random content; outputs touched once so that
// no page fault lands inside a measurement.
struct Frame {
  Frame(int width, int height)
      : w(width),
        h(height),
        y(size_t(w) * h),
        vu(size_t(h / 2) * (w / 2 * 2)),
        rgba(size_t(w) * h * 4) {
    cv::RNG rng(1);
    rng.fill(y, cv::RNG::UNIFORM, 0, 256);
    rng.fill(vu, cv::RNG::UNIFORM, 0, 256);
    rng.fill(rgba, cv::RNG::UNIFORM, 0, 256);
  }
  int w, h;
  std::vector<uint8_t> y, vu, rgba;
};

void setPixelRate(benchmark::State& state, int w, int h) {
  state.counters["MP/s"] =
      benchmark::Counter(double(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Sizes as (width, height).
void frameSizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({4032, 3024})->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_Nv21ToRgba(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Frame in(w, h);
  std::vector<uint8_t> out(size_t(w) * h * 4, 1);
  for (auto _ : state) {
    qzcommon_OXEGJHWLJa(in.y.data(), in.vu.data(), unsigned(w), unsigned(h), 0, 0, out.data(), 0);
    benchmark::ClobberMemory();
  }
  setPixelRate(state, w, h);
}
BENCHMARK(BM_Nv21ToRgba)->Apply(frameSizes);

void BM_RgbaToNv21(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Frame in(w, h);
  std::vector<uint8_t> y(in.y.size(), 1), vu(in.vu.size(), 1);
  for (auto _ : state) {
    qzcommon_3QHx3Ewwnl(in.rgba.data(), unsigned(w), unsigned(h), 0, y.data(), vu.data(), 0, 0);
    benchmark::ClobberMemory();
  }
  setPixelRate(state, w, h);
}
BENCHMARK(BM_RgbaToNv21)->Apply(frameSizes);

#if defined(MIRK_HAVE_LIBYUV)
// Full-range BT.601 into R, G, B, A memory order, as the entry point.
void BM_LibyuvNv21ToRgba(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Frame in(w, h);
  std::vector<uint8_t> out(size_t(w) * h * 4, 1);
  for (auto _ : state) {
    libyuv::NV21ToABGRMatrix(in.y.data(), w, in.vu.data(), w / 2 * 2, out.data(), 4 * w,
                             &libyuv::kYuvJPEGConstants, w, h);
    benchmark::ClobberMemory();
  }
  setPixelRate(state, w, h);
}
BENCHMARK(BM_LibyuvNv21ToRgba)->Apply(frameSizes);

// libyuv has no full-range NV21 writer; its BT.601 one moves the same bytes.
void BM_LibyuvRgbaToNv21(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Frame in(w, h);
  std::vector<uint8_t> y(in.y.size(), 1), vu(in.vu.size(), 1);
  for (auto _ : state) {
    libyuv::ABGRToNV21(in.rgba.data(), 4 * w, y.data(), w, vu.data(), w / 2 * 2, w, h);
    benchmark::ClobberMemory();
  }
  setPixelRate(state, w, h);
}
BENCHMARK(BM_LibyuvRgbaToNv21)->Apply(frameSizes);
#endif

using mirk::bench::OpenCvThreads;

// Args: width, height, OpenCV threads (0: default).
void BM_OpenCvNv21ToRgba(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const OpenCvThreads threads(int(state.range(2)));
  cv::Mat nv21(h + h / 2, w, CV_8UC1);  // cvtColor wants both planes in one image
  cv::randu(nv21, 0, 256);
  cv::Mat out(h, w, CV_8UC4, cv::Scalar::all(1));
  for (auto _ : state) {
    cv::cvtColor(nv21, out, cv::COLOR_YUV2RGBA_NV21);
    benchmark::ClobberMemory();
  }
  setPixelRate(state, w, h);
}
BENCHMARK(BM_OpenCvNv21ToRgba)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 4})
    ->Args({4032, 3024, 0})
    ->Args({4032, 3024, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Args: source width, height, destination width, height.
void resizeSizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, 1280, 720})
      ->Args({1920, 1080, 640, 480})
      ->Args({1280, 720, 1920, 1080})
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void BM_YuvResize(benchmark::State& state) {
  const int sw = int(state.range(0)), sh = int(state.range(1));
  const int dw = int(state.range(2)), dh = int(state.range(3));
  Frame in(sw, sh), out(dw, dh);
  const OpenCvThreads threads(0);
  for (auto _ : state) {
    qzcommon_xqO2U0T3wU(in.y.data(), in.vu.data(), unsigned(sw), unsigned(sh), 0, 0,
                        out.y.data(), out.vu.data(), unsigned(dw), unsigned(dh), 0, 0);
    benchmark::ClobberMemory();
  }
  setPixelRate(state, dw, dh);
}
BENCHMARK(BM_YuvResize)->Apply(resizeSizes);

// The same two cv::resize calls made by hand, OpenCV's default threads.
void BM_OpenCvYuvResize(benchmark::State& state) {
  const int sw = int(state.range(0)), sh = int(state.range(1));
  const int dw = int(state.range(2)), dh = int(state.range(3));
  Frame in(sw, sh), out(dw, dh);
  const cv::Mat sy(sh, sw, CV_8UC1, in.y.data()), svu(sh / 2, sw / 2, CV_8UC2, in.vu.data());
  cv::Mat dy(dh, dw, CV_8UC1, out.y.data()), dvu(dh / 2, dw / 2, CV_8UC2, out.vu.data());
  const int interpolation = dw > sw ? cv::INTER_LINEAR : cv::INTER_AREA;
  const OpenCvThreads threads(0);
  for (auto _ : state) {
    cv::resize(sy, dy, dy.size(), 0.0, 0.0, interpolation);
    cv::resize(svu, dvu, dvu.size(), 0.0, 0.0, interpolation);
    benchmark::ClobberMemory();
  }
  setPixelRate(state, dw, dh);
}
BENCHMARK(BM_OpenCvYuvResize)->Apply(resizeSizes);

// The fixed cost of a pool run: a 2 x 2 frame, two rows on four workers.
void BM_PoolRunFixedCost(benchmark::State& state) {
  Frame in(2, 2);
  std::vector<uint8_t> out(16, 1);
  for (auto _ : state) {
    qzcommon_OXEGJHWLJa(in.y.data(), in.vu.data(), 2, 2, 0, 0, out.data(), 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PoolRunFixedCost)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Four threads sleeping on a condition variable, woken by one broadcast; the
// waker sleeps until the last of them has checked in.
class SleepingThreads {
 public:
  SleepingThreads() {
    for (uint32_t i = 0; i < 4; ++i) {
      threads_.emplace_back([this, bit = 1u << i] {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
          start_.wait(lock, [&] { return stop_ || (pending_ & bit) != 0; });
          if (stop_) return;
          pending_ &= ~bit;
          if (pending_ == 0) done_.notify_all();
        }
      });
    }
  }
  ~SleepingThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      start_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
  }
  void wakeAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    pending_ = 15;
    start_.notify_all();
    done_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable start_, done_;
  uint32_t pending_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

void BM_BareConditionWake(benchmark::State& state) {
  SleepingThreads threads;
  for (auto _ : state) threads.wakeAndWait();
}
BENCHMARK(BM_BareConditionWake)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
