#include <mirk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include "support/fresh_library.h"
#include "support/guarded_buffer.h"
#include "support/stderr_capture.h"

namespace {

using mirk::test::GuardedBuffer;

constexpr uint8_t kUntouched = 0xA5;

// An RGBA image: a bright page with dark blocks and noise, random alpha;
// padding bytes between rows hold kUntouched.
std::vector<uint8_t> pageRgba(unsigned width, unsigned height, unsigned stride, unsigned seed) {
  std::vector<uint8_t> image(size_t{stride} * height, kUntouched);
  std::mt19937 rng(seed);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint8_t* p = &image[size_t{y} * stride + 4 * x];
      const bool ink = (x / 7 + y / 5) % 5 == 0;
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<uint8_t>((ink ? 40 : 200) + 10 * c + rng() % 16);
      }
      p[3] = static_cast<uint8_t>(rng());
    }
  }
  return image;
}

void enhance(const uint8_t* input, unsigned width, unsigned height, unsigned stride,
             uint8_t* output, unsigned outputStride) {
  ASSERT_EQ(vellumCraft_epVs6Dykdr(input, width, height, stride, output, outputStride), 1);
}

// Each pixel's alpha is 255 and every padding byte between rows untouched.
void expectOpaqueAndPaddingUntouched(const uint8_t* out, unsigned width, unsigned height,
                                     unsigned stride) {
  for (unsigned y = 0; y < height; ++y) {
    const uint8_t* row = out + size_t{y} * stride;
    for (unsigned x = 0; x < width; ++x) ASSERT_EQ(row[4 * x + 3], 255) << "y " << y << " x " << x;
    if (y + 1 == height) break;
    for (unsigned i = 4 * width; i < stride; ++i) {
      ASSERT_EQ(row[i], kUntouched) << "padding at y " << y << " byte " << i;
    }
  }
}

// The R, G, B bytes of two images, each at its own stride, are equal.
void expectSameColours(const uint8_t* a, unsigned strideA, const uint8_t* b, unsigned strideB,
                       unsigned width, unsigned height) {
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned i = 0; i < 4 * width; ++i) {
      if (i % 4 == 3) continue;
      ASSERT_EQ(a[size_t{y} * strideA + i], b[size_t{y} * strideB + i])
          << "y " << y << " x " << i / 4 << " channel " << i % 4;
    }
  }
}

TEST(EnhanceEntry, OpaqueOutputIndependentOfInputAlphaAndStrides) {
  // 300 x 60 works at 1600 x 320.
  const unsigned w = 300, h = 60, inStride = 4 * w + 12, outStride = 4 * w + 20;
  const auto input = pageRgba(w, h, inStride, 1);
  GuardedBuffer padded(size_t{outStride} * (h - 1) + 4 * w, kUntouched);
  enhance(input.data(), w, h, inStride, padded.data(), outStride);
  expectOpaqueAndPaddingUntouched(padded.data(), w, h, outStride);

  // The same colours, packed, with every alpha 0.
  std::vector<uint8_t> packed(size_t{4} * w * h);
  for (unsigned y = 0; y < h; ++y) {
    std::memcpy(&packed[size_t{y} * 4 * w], &input[size_t{y} * inStride], 4 * w);
  }
  for (size_t i = 3; i < packed.size(); i += 4) packed[i] = 0;
  std::vector<uint8_t> out(packed.size(), kUntouched);
  enhance(packed.data(), w, h, 0, out.data(), 0);
  expectOpaqueAndPaddingUntouched(out.data(), w, h, 4 * w);
  expectSameColours(padded.data(), outStride, out.data(), 4 * w, w, h);

  // The enhancement changed the image.
  size_t changed = 0;
  for (size_t i = 0; i < packed.size(); ++i) changed += (i % 4 != 3 && packed[i] != out[i]);
  EXPECT_GT(changed, packed.size() / 8);
}

// A uniform page of level 100 in one channel and 40 in the other two, at
// the working size: no edge and nothing to flatten. Its luma Y (weights
// 0.299 R, 0.587 G, 0.114 B) is the mean, so the tone table of t = trunc(0.76
// Y) lifts every channel by d = table[Y] - Y; the sharpening keeps a uniform
// page; the saturation boost keeps the top channel v = 100 + d and, the hue
// lying on a sector boundary, sets the other two to v (1 - s') with s' =
// min(255, round(1.6 round(255 (v - (40 + d)) / v))) / 255.
std::array<int, 3> uniformPageRgb(int top) {
  const double weights[3] = {0.299, 0.587, 0.114};
  double luma = 0.0;
  for (int c = 0; c < 3; ++c) luma += weights[c] * (c == top ? 100 : 40);
  const int y = static_cast<int>(std::lround(luma));
  const int t = static_cast<int>(0.76 * y);
  const auto logistic = [t](int i) { return 255.0 / (std::exp(-(i - t) / 20.0) + 1.0); };
  const double first = t > 0 ? 0.0 : logistic(0);
  const double entry = (y < t ? y : logistic(y)) - first;
  const int d = static_cast<int>(std::lround(entry * 255.0 / (logistic(255) - first))) - y;
  const int v = 100 + d;
  const long s = std::lround(255.0 * (v - (40 + d)) / v);
  const double boosted = std::min(255L, std::lround(1.6 * s)) / 255.0;
  const int other = static_cast<int>(std::lround(v * (1.0 - boosted)));
  std::array<int, 3> rgb{other, other, other};
  rgb[static_cast<size_t>(top)] = v;
  return rgb;
}

TEST(EnhanceEntry, ColoursKeepTheirChannelsInRgbaOrder) {
  // Red and blue pages differ in luma, so a page read or written with its
  // first and third channels exchanged, once or twice, comes out wrong. Each
  // of the three colour conversions may move a channel by one level.
  const unsigned w = 1600, h = 4;
  for (int top = 0; top < 3; ++top) {
    const std::array<int, 3> expected = uniformPageRgb(top);
    std::vector<uint8_t> page(size_t{4} * w * h);
    for (size_t i = 0; i < page.size(); ++i) {
      const int c = static_cast<int>(i % 4);
      page[i] = static_cast<uint8_t>(c == 3 ? 0 : (c == top ? 100 : 40));
    }
    std::vector<uint8_t> out(page.size(), kUntouched);
    enhance(page.data(), w, h, 0, out.data(), 0);
    for (size_t p = 0; p < out.size(); p += 4) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(out[p + c], expected[static_cast<size_t>(c)], 3)
            << "page " << top << " pixel " << p / 4 << " channel " << c;
      }
    }
  }
}

TEST(EnhanceEntry, InPlaceEqualsSeparateBuffers) {
  // 2000 x 9 is transferred back by difference from 1600 x 8.
  const unsigned w = 2000, h = 9, stride = 4 * w + 8;
  auto image = pageRgba(w, h, stride, 2);
  std::vector<uint8_t> separate(image.size(), kUntouched);
  enhance(image.data(), w, h, stride, separate.data(), stride);
  enhance(image.data(), w, h, stride, image.data(), stride);
  expectSameColours(image.data(), stride, separate.data(), stride, w, h);
  expectOpaqueAndPaddingUntouched(image.data(), w, h, stride);
}

TEST(EnhanceEntry, OutputAlwaysHasTheInputsSize) {
  // Each output ends against an inaccessible page.
  const struct {
    unsigned width, height;
  } cases[] = {
      {1, 1},    {3, 1},    {1, 3000}, {1601, 3}, {1600, 5}, {7, 1599},
#if !defined(MIRK_TEST_EMULATED)
      {1601, 1201}, {1080, 1920},
#endif
  };
  for (const auto& c : cases) {
    const auto input = pageRgba(c.width, c.height, 4 * c.width, 3);
    GuardedBuffer output(size_t{4} * c.width * c.height, kUntouched);
    enhance(input.data(), c.width, c.height, 0, output.data(), 0);
    expectOpaqueAndPaddingUntouched(output.data(), c.width, c.height, 4 * c.width);
  }
}

// OpenCV's thread count for the scope of one test.
class OpenCvThreads {
 public:
  explicit OpenCvThreads(int threads) : saved_(cv::getNumThreads()) { cv::setNumThreads(threads); }
  ~OpenCvThreads() { cv::setNumThreads(saved_); }
  OpenCvThreads(const OpenCvThreads&) = delete;
  OpenCvThreads& operator=(const OpenCvThreads&) = delete;

 private:
  int saved_;
};

TEST(EnhanceEntry, OneOpenCvThreadGivesTheSameBytesAsMany) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "OpenCV's own threads are not instrumented; the suite runs it on one thread";
#endif
  // Tall images, so that the working image and the transfer split into
  // many row strips; odd sides; each of the three ways back to the input.
  const struct {
    unsigned width, height;
  } cases[] = {
      {5, 1601},  // by difference
      {7, 1599},  // enlarged, shrunk back
      {9, 1600},  // at its own size
#if !defined(MIRK_TEST_EMULATED)
      {2017, 1511}, {1279, 961}, {1199, 1600}, {3001, 4003},
#endif
  };
  const int many = std::max(4, cv::getNumThreads());
  for (const auto& c : cases) {
    const unsigned stride = 4 * c.width + 4;
    const auto input = pageRgba(c.width, c.height, stride, c.width + c.height);
    std::vector<uint8_t> alone(input.size(), kUntouched), shared(input.size(), kUntouched);
    {
      const OpenCvThreads threads(1);
      enhance(input.data(), c.width, c.height, stride, alone.data(), stride);
    }
    {
      const OpenCvThreads threads(many);
      enhance(input.data(), c.width, c.height, stride, shared.data(), stride);
    }
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    ASSERT_EQ(std::memcmp(alone.data(), shared.data(), alone.size()), 0);
  }
}

TEST(EnhanceEntry, LogsNothing) {
  // A fresh copy of the library: a version line would still be due.
  const mirk::test::FreshLibrary library(MIRK_LIBRARY_PATH);
  auto* enhanceFn =
      library.function<decltype(vellumCraft_epVs6Dykdr)>("_Z22vellumCraft_epVs6DykdrPKhjjjPhj");
  const std::string logged = mirk::test::captureStandardError([enhanceFn] {
    std::vector<uint8_t> image(4 * 2000, 128), out(image.size());
    enhanceFn(image.data(), 2000, 1, 0, out.data(), 0);
  });
  EXPECT_EQ(logged, "");
}

using EnhanceEntryDeathTest = ::testing::Test;

TEST(EnhanceEntryDeathTest, EmptyOrNullBuffersEndInTheFatalLine) {
  const char* fatal = "^F/qz: mirk-2\\.7\\.0: OpenCV Error: Assertion failed \\(";
  const struct {
    unsigned width, height;
  } empty[] = {{1600, 0}, {0, 1600}, {0, 0}, {0, 16}};
  for (const auto& c : empty) {
    // No byte of the output may be written, not even the first.
    GuardedBuffer output(16, kUntouched);
    std::vector<uint8_t> input(16, 0);
    EXPECT_DEATH(vellumCraft_epVs6Dykdr(input.data(), c.width, c.height, 0, output.data(), 0),
                 fatal)
        << c.width << "x" << c.height;
    for (size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output.data()[i], kUntouched);
  }
  std::vector<uint8_t> image(4 * 16 * 16, 0);
  EXPECT_DEATH(vellumCraft_epVs6Dykdr(nullptr, 16, 16, 0, image.data(), 0), fatal);
  EXPECT_DEATH(vellumCraft_epVs6Dykdr(image.data(), 16, 16, 0, nullptr, 0), fatal);
  EXPECT_DEATH(vellumCraft_epVs6Dykdr(image.data(), 16, 16, 60, image.data(), 0), fatal);
}

}  // namespace
