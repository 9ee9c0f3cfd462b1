// Row kernels over whole frames (every row), vector and per-pixel paths, beside
// the nearest OpenCV conversion and libyuv, all on one thread.
#include <cstdint>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#ifdef MIRK_HAVE_LIBYUV
#include <libyuv.h>
#endif

#include "common/row_kernels.h"

namespace {

// Width comes first here but rows come first in cv::Mat, hence the swap. The type sets the number
// of channels, all filled with bytes from 0 to 255.
cv::Mat randomFrame(int w, int h, int type) {
  cv::Mat m(h, w, type);
  cv::randu(m, 0, 256);
  return m;
}

// items_per_second is frame pixels per second.
void setFrameCounters(benchmark::State& state, int w, int h) {
  // The first cast makes the whole product 64-bit, which many iterations over 12-megapixel frames
  // need.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

using GreyKernel = void (*)(const unsigned char*, unsigned int, unsigned char*);

// kType must match the pixel layout that kKernel reads, because the kernel receives only a pointer
// and a width and cannot check it.
template <GreyKernel kKernel, int kType>
void BM_GreyRows(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat src = randomFrame(w, h, kType);
  cv::Mat dst(h, w, CV_8UC1);
  for (auto _ : state) {
    // Taking each row through ptr() respects the row step, so the loop does not depend on rows
    // being contiguous.
    for (int y = 0; y < h; ++y) kKernel(src.ptr(y), static_cast<unsigned int>(w), dst.ptr(y));
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

// Only the source type is fixed here. The conversion code decides the shape of dst: RGBA to YV12,
// for example, gives one channel with h * 3 / 2 rows, so dst is left for cvtColor to create.
template <int kType, int kCode>
void BM_CvtColor(benchmark::State& state) {
  // The row kernels are called from a plain loop on one thread, so OpenCV is held to one as well
  // to keep the figures comparable.
  cv::setNumThreads(1);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat src = randomFrame(w, h, kType);
  cv::Mat dst;
  // An untimed first call allocates dst and touches its pages, keeping both costs out of the loop.
  cv::cvtColor(src, dst, kCode);
  for (auto _ : state) {
    cv::cvtColor(src, dst, kCode);
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

template <GreyKernel kKernel>
void BM_VuRows(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat src = randomFrame(w, h, CV_8UC4);
  // The spare column leaves room for a complete last V, U pair when the width is odd: width 5 has
  // three pairs, or 6 bytes.
  cv::Mat vu(h, w + 1, CV_8UC1);
  for (auto _ : state) {
    // The kernel runs on all h rows, although an NV21 frame stores one VU row per two pixel rows.
    // At 4032 x 3024 that is 3024 calls, not 1512, to bear in mind beside whole-frame conversions.
    for (int y = 0; y < h; ++y) kKernel(src.ptr(y), static_cast<unsigned int>(w), vu.ptr(y));
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

using Nv21Kernel = void (*)(const unsigned char*, const unsigned char*, unsigned int,
                            unsigned char*);

template <Nv21Kernel kKernel>
void BM_Nv21Rows(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // The height must be even. With h = 1080 the image has 1620 rows and the last lookup is row 1080
  // + 539 = 1619, but h = 5 would give 7 rows and look up row 7.
  const cv::Mat yuv = randomFrame(w, h + h / 2, CV_8UC1);  // Y plane, then VU plane
  cv::Mat dst(h, w, CV_8UC4);
  for (auto _ : state) {
    // Two neighbouring luma rows share a VU row: y = 0 and y = 1 both read row h.
    for (int y = 0; y < h; ++y)
      kKernel(yuv.ptr(y), yuv.ptr(h + y / 2), static_cast<unsigned int>(w), dst.ptr(y));
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

// One row converted again and again: the kernel's arithmetic without the
// memory traffic of a frame. Args: width, rows (the count per iteration).
template <Nv21Kernel kKernel>
void BM_Nv21OneRow(benchmark::State& state) {
  // Here h is only a repeat count. Using the same sizes as the frame benchmark makes the two rates
  // directly comparable, and the gap between them shows the cost of memory traffic.
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat yuv = randomFrame(w, 2, CV_8UC1);  // a Y row, then a VU row
  // The single output row is overwritten h times. At width 4032 the three rows take about 24 KB in
  // total.
  cv::Mat dst(1, w, CV_8UC4);
  for (auto _ : state) {
    for (int y = 0; y < h; ++y)
      kKernel(yuv.ptr(0), yuv.ptr(1), static_cast<unsigned int>(w), dst.ptr(0));
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

void BM_CvtColorNv21ToRgba(benchmark::State& state) {
  cv::setNumThreads(1);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // cvtColor takes both planes as one single-channel image and derives the output height from its
  // rows: 1620 rows give 1080.
  const cv::Mat yuv = randomFrame(w, h + h / 2, CV_8UC1);
  cv::Mat dst;
  for (auto _ : state) {
    cv::cvtColor(yuv, dst, cv::COLOR_YUV2RGBA_NV21);
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

#ifdef MIRK_HAVE_LIBYUV
// libyuv's "ABGR" is R, G, B, A in memory, its "RGB24" B, G, R; J400 is
// full-range grey. Its NV21 conversions use the limited-range matrix.
void BM_LibyuvBgrToJ400(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat src = randomFrame(w, h, CV_8UC3);
  cv::Mat dst(h, w, CV_8UC1);
  for (auto _ : state) {
    // The steps are passed in bytes, so row padding would be skipped correctly.
    libyuv::RGB24ToJ400(src.data, static_cast<int>(src.step), dst.data, static_cast<int>(dst.step),
                        w, h);
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

void BM_LibyuvRgbaToJ400(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat src = randomFrame(w, h, CV_8UC4);
  cv::Mat dst(h, w, CV_8UC1);
  for (auto _ : state) {
    libyuv::ABGRToJ400(src.data, static_cast<int>(src.step), dst.data, static_cast<int>(dst.step),
                       w, h);
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

// The whole RGBA to NV21 conversion (Y plane and 2x2-averaged VU plane).
void BM_LibyuvRgbaToNv21(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat src = randomFrame(w, h, CV_8UC4);
  // Each VU row holds w / 2 pairs in w bytes, which fits the even sizes registered below.
  cv::Mat y(h, w, CV_8UC1), vu(h / 2, w, CV_8UC1);
  for (auto _ : state) {
    libyuv::ABGRToNV21(src.data, static_cast<int>(src.step), y.data, static_cast<int>(y.step),
                       vu.data, static_cast<int>(vu.step), w, h);
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}

void BM_LibyuvNv21ToRgba(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const cv::Mat yuv = randomFrame(w, h + h / 2, CV_8UC1);
  cv::Mat dst(h, w, CV_8UC4);
  for (auto _ : state) {
    // Passing w as the stride of both planes relies on yuv being a freshly allocated one-channel
    // image, whose rows are contiguous. The VU plane then starts at row h.
    libyuv::NV21ToABGR(yuv.data, w, yuv.ptr(h), w, dst.data, static_cast<int>(dst.step), w, h);
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, w, h);
}
#endif

#define MIRK_FRAMES Args({4032, 3024})->Args({1920, 1080})->Unit(benchmark::kMillisecond)

// The part of the name before the first slash is shared by a kernel and its peers, so a benchmark
// filter on it selects the whole group.
BENCHMARK(BM_GreyRows<mirk::bgrRowToGray, CV_8UC3>)->Name("bgrRowToGray/vector")->MIRK_FRAMES;
BENCHMARK(BM_GreyRows<mirk::bgrRowToGrayReference, CV_8UC3>)
    ->Name("bgrRowToGray/per-pixel")
    ->MIRK_FRAMES;
BENCHMARK(BM_CvtColor<CV_8UC3, cv::COLOR_BGR2GRAY>)->Name("bgrRowToGray/peer:cvtColor")->MIRK_FRAMES;

BENCHMARK(BM_GreyRows<mirk::rgbaRowToGray, CV_8UC4>)->Name("rgbaRowToGray/vector")->MIRK_FRAMES;
BENCHMARK(BM_GreyRows<mirk::rgbaRowToGrayReference, CV_8UC4>)
    ->Name("rgbaRowToGray/per-pixel")
    ->MIRK_FRAMES;
BENCHMARK(BM_CvtColor<CV_8UC4, cv::COLOR_RGBA2GRAY>)
    ->Name("rgbaRowToGray/peer:cvtColor")
    ->MIRK_FRAMES;

BENCHMARK(BM_VuRows<mirk::rgbaRowToVu>)->Name("rgbaRowToVu/vector")->MIRK_FRAMES;
BENCHMARK(BM_VuRows<mirk::rgbaRowToVuReference>)->Name("rgbaRowToVu/per-pixel")->MIRK_FRAMES;
// This peer also writes the Y plane, so it does more work per frame than the VU kernel alone.
BENCHMARK(BM_CvtColor<CV_8UC4, cv::COLOR_RGBA2YUV_YV12>)
    ->Name("rgbaRowToVu/peer:cvtColor-RGBA2YUV_YV12")
    ->MIRK_FRAMES;

BENCHMARK(BM_Nv21Rows<mirk::nv21RowToRgba>)->Name("nv21RowToRgba/vector")->MIRK_FRAMES;
BENCHMARK(BM_Nv21Rows<mirk::nv21RowToRgbaReference>)
    ->Name("nv21RowToRgba/per-pixel")
    ->MIRK_FRAMES;
// The arguments are the same as for whole frames, but the second one counts repeats of the row.
BENCHMARK(BM_Nv21OneRow<mirk::nv21RowToRgba>)->Name("nv21RowToRgba/vector/one-row")->MIRK_FRAMES;
BENCHMARK(BM_CvtColorNv21ToRgba)->Name("nv21RowToRgba/peer:cvtColor")->MIRK_FRAMES;

#ifdef MIRK_HAVE_LIBYUV
BENCHMARK(BM_LibyuvBgrToJ400)->Name("bgrRowToGray/peer:libyuv-RGB24ToJ400")->MIRK_FRAMES;
BENCHMARK(BM_LibyuvRgbaToJ400)->Name("rgbaRowToGray/peer:libyuv-ABGRToJ400")->MIRK_FRAMES;
// Like the YV12 peer, this one includes the Y plane in its time.
BENCHMARK(BM_LibyuvRgbaToNv21)->Name("rgbaRowToVu/peer:libyuv-ABGRToNV21")->MIRK_FRAMES;
BENCHMARK(BM_LibyuvNv21ToRgba)->Name("nv21RowToRgba/peer:libyuv-NV21ToABGR")->MIRK_FRAMES;
#endif

}  // namespace
