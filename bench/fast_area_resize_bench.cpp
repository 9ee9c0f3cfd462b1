// fastAreaResize and its block means beside cv::resize with INTER_AREA, one
// thread.
#include <cstddef>
#include <cstdint>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "common/box_mean.h"
#include "common/fast_area_resize.h"

namespace {

// The upper bound of randu is exclusive, so 256 yields every byte value from 0 to 255.
cv::Mat randomGrey(int w, int h) {
  cv::Mat m(h, w, CV_8UC1);
  cv::randu(m, 0, 256);
  return m;
}

// items_per_second is source pixels per second.
void setSourceCounters(benchmark::State& state, const cv::Mat& src) {
  // The count covers all iterations and is widened to 64 bits first: a 4032 x 3024 source has
  // 12,192,768 pixels, so a signed 32-bit product would overflow after 176 iterations.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(src.total()));
}

// Source w x h (range 0, 1) to target range 2 x range 3.
template <bool kFast>
void BM_AreaResize(benchmark::State& state) {
  // The thread count is process-wide, so one call here holds both variants to the same single
  // thread.
  cv::setNumThreads(1);
  const cv::Mat src = randomGrey(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const cv::Size target(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  // Left empty: cv::resize allocates it on the first pass and reuses the buffer afterwards, as
  // size and type stay the same.
  cv::Mat dst;
  for (auto _ : state) {
    // kFast is a compile-time constant, so the choice adds no branch worth measuring. The zero
    // scale factors make cv::resize derive the ratios from the target size.
    if (kFast)
      mirk::fastAreaResize(src, dst, target, 0, 0, cv::INTER_AREA);
    else
      cv::resize(src, dst, target, 0, 0, cv::INTER_AREA);
    benchmark::ClobberMemory();
  }
  setSourceCounters(state, src);
}

// The per-pixel formulas of the block means, compiled with the same flags,
// for the vector-against-scalar ratio.
void boxMean4x4Scalar(const unsigned char* src, unsigned int width, int height, unsigned int step,
                      unsigned char* dst, unsigned int dstStep) {
  // Rows and columns beyond the last whole block are ignored, so dst needs width / 4 by height / 4
  // bytes.
  for (int i = 0; i < height / 4; ++i, src += 4 * size_t{step}, dst += dstStep)
    for (unsigned int j = 0; j < width / 4; ++j) {
      unsigned int sum = 0;
      for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c) sum += src[r * step + 4 * j + c];
      // Sixteen bytes sum to at most 4080, and 4080 >> 4 is 255, so the cast loses nothing. The
      // shift truncates: a sum of 31 gives 1.
      dst[j] = static_cast<unsigned char>(sum >> 4);
    }
}

void boxMean2x2Scalar(const unsigned char* src, unsigned int width, int height, unsigned int step,
                      unsigned char* dst, unsigned int dstStep) {
  for (int i = 0; i < height / 2; ++i, src += 2 * size_t{step}, dst += dstStep)
    for (unsigned int j = 0; j < width / 2; ++j) {
      // Each row's pair is averaged downwards, then the two averages upwards, and this order
      // decides the result. Pixels 1, 2 over 2, 2 give top 1, bottom 2 and (1 + 2 + 1) >> 1 = 2,
      // while shifting the whole sum of 7 by two would give 1.
      const unsigned int top = (src[2 * j] + src[2 * j + 1]) >> 1;
      const unsigned int bottom = (src[step + 2 * j] + src[step + 2 * j + 1]) >> 1;
      dst[j] = static_cast<unsigned char>((top + bottom + 1) >> 1);
    }
}

using BoxMean = void (*)(const unsigned char*, unsigned int, int, unsigned int, unsigned char*,
                         unsigned int);

// kBlock has to be the block side of kMean, since it alone sizes the output: a 2x2 mean paired
// with 4 would write past the end of dst.
template <BoxMean kMean, int kBlock>
void BM_BoxMean(benchmark::State& state) {
  const cv::Mat src = randomGrey(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  cv::Mat dst(src.rows / kBlock, src.cols / kBlock, CV_8UC1);
  for (auto _ : state) {
    kMean(src.data, static_cast<unsigned int>(src.cols), src.rows,
          static_cast<unsigned int>(src.step), dst.data, static_cast<unsigned int>(dst.step));
    benchmark::ClobberMemory();
  }
  setSourceCounters(state, src);
}

// The macro starts without an arrow because it is used after one. The first size shrinks by 6.3 on
// both axes, the second by exactly 3, so a fractional and a whole ratio are both timed.
#define MIRK_RESIZES \
  Args({4032, 3024, 640, 480})->Args({1920, 1080, 640, 360})->Unit(benchmark::kMillisecond)
#define MIRK_FRAMES Args({4032, 3024})->Args({1920, 1080})->Unit(benchmark::kMillisecond)

BENCHMARK(BM_AreaResize<true>)->Name("fastAreaResize")->MIRK_RESIZES;
BENCHMARK(BM_AreaResize<false>)->Name("fastAreaResize/peer:resize-INTER_AREA")->MIRK_RESIZES;
BENCHMARK(BM_BoxMean<mirk::boxMean4x4, 4>)->Name("boxMean4x4/vector")->MIRK_FRAMES;
BENCHMARK(BM_BoxMean<boxMean4x4Scalar, 4>)->Name("boxMean4x4/per-pixel")->MIRK_FRAMES;
BENCHMARK(BM_BoxMean<mirk::boxMean2x2, 2>)->Name("boxMean2x2/vector")->MIRK_FRAMES;
BENCHMARK(BM_BoxMean<boxMean2x2Scalar, 2>)->Name("boxMean2x2/per-pixel")->MIRK_FRAMES;

}  // namespace
