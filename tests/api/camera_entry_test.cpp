// The camera-frame entry points through the public header: the conversions
// against the per-pixel formulas, the YUV resize against cv::resize, the
// worker threads, and calls from several threads at once.
#include <mirk.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "support/fresh_library.h"
#include "support/guarded_buffer.h"

namespace {

using mirk::test::GuardedBuffer;

constexpr uint8_t kFill = 0xA5;  // what unwritten bytes hold
constexpr size_t kLead = 64;     // bytes before every plane that must stay kFill

// One plane of `rows` rows of `rowBytes` bytes, `stride` apart (0: packed),
// at the very end of a guarded buffer, so that any access beyond its last
// byte faults; kLead bytes before it are checked instead.
class Plane {
 public:
  Plane(unsigned rows, unsigned rowBytes, unsigned stride)
      : rows_(rows),
        rowBytes_(rowBytes),
        stride_(stride),
        step_(stride == 0 || rows <= 1 ? rowBytes : stride),
        buffer_(kLead + (rows == 0 ? 0 : size_t{rows - 1} * step_ + rowBytes), kFill) {}

  unsigned rows() const { return rows_; }
  unsigned rowBytes() const { return rowBytes_; }
  unsigned stride() const { return stride_; }
  uint8_t* data() { return buffer_.data() + kLead; }
  uint8_t* row(unsigned r) { return data() + size_t{r} * step_; }
  const uint8_t* row(unsigned r) const { return buffer_.data() + kLead + size_t{r} * step_; }

  void randomise(cv::RNG& rng) {
    for (unsigned r = 0; r < rows_; ++r) {
      for (unsigned c = 0; c < rowBytes_; ++c) row(r)[c] = static_cast<uint8_t>(rng.uniform(0, 256));
    }
  }
  // Every byte of the buffer, the lead and the row padding included.
  std::vector<uint8_t> bytes() const {
    return std::vector<uint8_t>(buffer_.data(), buffer_.data() + buffer_.size());
  }
  size_t offset(unsigned r, unsigned c) const { return kLead + size_t{r} * step_ + c; }

  // Describes the first byte that differs from `expected`, or "" if none does.
  std::string firstDifference(const std::vector<uint8_t>& expected) const {
    for (size_t i = 0; i < expected.size(); ++i) {
      const uint8_t actual = buffer_.data()[i];
      if (actual == expected[i]) continue;
      std::string where;
      if (i < kLead) {
        where = "lead byte " + std::to_string(i);
      } else {
        const size_t o = i - kLead;
        const size_t r = o / step_, c = o % step_;
        where = "row " + std::to_string(r) + (c < rowBytes_ ? " byte " : " padding byte ") +
                std::to_string(c);
      }
      return where + ": expected " + std::to_string(expected[i]) + ", actual " +
             std::to_string(actual);
    }
    return "";
  }

 private:
  unsigned rows_, rowBytes_, stride_;
  size_t step_;
  GuardedBuffer buffer_;
};

// Strides: packed, or padded by a few bytes so that rows are unaligned.
struct Strides {
  unsigned y, vu, rgba;
};
Strides stridesFor(unsigned width, bool padded) {
  if (!padded) return {0, 0, 0};
  return {width + 13, width / 2 * 2 + 7, 4 * width + 9};
}

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// The per-pixel formulas, full-range BT.601 in fixed point.
void expectRgbaPixel(int y, int v, int u, uint8_t* rgba) {
  const int dv = v - 128, du = u - 128;
  rgba[0] = clampByte((64 * y + 90 * dv + 32) >> 6);
  rgba[1] = clampByte((64 * y - 22 * du - 46 * dv + 32) >> 6);
  rgba[2] = clampByte((64 * y + 113 * du + 32) >> 6);
  rgba[3] = 255;
}
uint8_t lumaOf(const uint8_t* p) { return clampByte((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8); }
uint8_t vOf(const uint8_t* p) { return clampByte((128 * p[0] - 107 * p[1] - 21 * p[2] + 32896) >> 8); }
uint8_t uOf(const uint8_t* p) { return clampByte((-43 * p[0] - 85 * p[1] + 128 * p[2] + 32896) >> 8); }

// Expected RGBA buffer: pixels of whole pairs written; row r takes chroma row
// r/2, the last row of an odd height the last chroma row, and a frame of one
// row V = U = 128.
std::vector<uint8_t> expectedRgba(const Plane& y, const Plane& vu, const Plane& rgba,
                                  unsigned width, unsigned height) {
  std::vector<uint8_t> out = rgba.bytes();
  for (unsigned r = 0; r < height; ++r) {
    const bool hasChroma = height / 2 > 0;
    const uint8_t* vuRow = hasChroma ? vu.row(std::min(r / 2, height / 2 - 1)) : nullptr;
    for (unsigned x = 0; x < width / 2 * 2; ++x) {
      const int v = hasChroma ? vuRow[x / 2 * 2] : 128;
      const int u = hasChroma ? vuRow[x / 2 * 2 + 1] : 128;
      expectRgbaPixel(y.row(r)[x], v, u, &out[rgba.offset(r, 4 * x)]);
    }
  }
  return out;
}

// Expected Y and VU buffers: rows 2i and 2i + 1 of Y, and chroma pair (i, j)
// from pixel (2i, 2j) alone; the last row of an odd height is not written.
void expectedNv21(const Plane& rgba, const Plane& y, const Plane& vu, unsigned width,
                  unsigned height, std::vector<uint8_t>& yOut, std::vector<uint8_t>& vuOut) {
  yOut = y.bytes();
  vuOut = vu.bytes();
  for (unsigned r = 0; r < height / 2 * 2; ++r) {
    for (unsigned x = 0; x < width; ++x) yOut[y.offset(r, x)] = lumaOf(rgba.row(r) + 4 * x);
  }
  for (unsigned i = 0; i < height / 2; ++i) {
    for (unsigned j = 0; j < width / 2; ++j) {
      const uint8_t* p = rgba.row(2 * i) + 8 * j;
      vuOut[vu.offset(i, 2 * j)] = vOf(p);
      vuOut[vu.offset(i, 2 * j + 1)] = uOf(p);
    }
  }
}

struct FrameSize {
  unsigned width, height;
};
const FrameSize kFrameSizes[] = {
    {2, 2},   {1, 1},   {3, 3},    {1, 6},     {6, 1},      {5, 1},     {1001, 1},
    {4, 3},   {17, 9},  {64, 48},  {99, 67},   {640, 480},  {1921, 1081},
#if defined(MIRK_TEST_EMULATED)
    {1283, 963},
#else
    {4032, 3024},
#endif
};

TEST(CameraFrames, Nv21ToRgbaFollowsThePerPixelFormulas) {
  cv::RNG rng(6);
  for (const FrameSize& size : kFrameSizes) {
    for (bool padded : {false, true}) {
      const unsigned w = size.width, h = size.height;
      SCOPED_TRACE(::testing::Message() << w << " x " << h << (padded ? " padded" : " packed"));
      const Strides s = stridesFor(w, padded);
      Plane y(h, w, s.y), vu(h / 2, w / 2 * 2, s.vu), rgba(h, 4 * w, s.rgba);
      y.randomise(rng);
      vu.randomise(rng);
      const std::vector<uint8_t> expected = expectedRgba(y, vu, rgba, w, h);
      ASSERT_EQ(qzcommon_OXEGJHWLJa(y.data(), vu.data(), w, h, s.y, s.vu, rgba.data(), s.rgba), 1);
      ASSERT_EQ(rgba.firstDifference(expected), "");
    }
  }
}

TEST(CameraFrames, RgbaToNv21FollowsThePerPixelFormulas) {
  cv::RNG rng(7);
  for (const FrameSize& size : kFrameSizes) {
    for (bool padded : {false, true}) {
      const unsigned w = size.width, h = size.height;
      SCOPED_TRACE(::testing::Message() << w << " x " << h << (padded ? " padded" : " packed"));
      const Strides s = stridesFor(w, padded);
      Plane rgba(h, 4 * w, s.rgba), y(h, w, s.y), vu(h / 2, w / 2 * 2, s.vu);
      rgba.randomise(rng);
      std::vector<uint8_t> expectedY, expectedVu;
      expectedNv21(rgba, y, vu, w, h, expectedY, expectedVu);
      ASSERT_EQ(qzcommon_3QHx3Ewwnl(rgba.data(), w, h, s.rgba, y.data(), vu.data(), s.y, s.vu), 1);
      ASSERT_EQ(y.firstDifference(expectedY), "") << "Y plane";
      ASSERT_EQ(vu.firstDifference(expectedVu), "") << "VU plane";
    }
  }
}

TEST(CameraFrames, ChromaFollowsTheTopLeftPixelOfEachBlockAlone) {
  // A flat frame in which only pixels with an odd row or column change.
  constexpr unsigned w = 16, h = 8;
  Plane rgba(h, 4 * w, 0), y(h, w, 0), vu(h / 2, w, 0);
  Plane y2(h, w, 0), vu2(h / 2, w, 0);
  for (unsigned r = 0; r < h; ++r) {
    for (unsigned x = 0; x < w; ++x) {
      uint8_t* p = rgba.row(r) + 4 * x;
      p[0] = 200, p[1] = 40, p[2] = 90, p[3] = 255;
    }
  }
  qzcommon_3QHx3Ewwnl(rgba.data(), w, h, 0, y.data(), vu.data(), 0, 0);
  for (unsigned r = 0; r < h; ++r) {
    for (unsigned x = 0; x < w; ++x) {
      if (r % 2 == 1 || x % 2 == 1) rgba.row(r)[4 * x + 2] = 0;
    }
  }
  qzcommon_3QHx3Ewwnl(rgba.data(), w, h, 0, y2.data(), vu2.data(), 0, 0);
  EXPECT_EQ(vu2.firstDifference(vu.bytes()), "");
  EXPECT_NE(y2.firstDifference(y.bytes()), "");
}

TEST(CameraFrames, FramesWithoutPixelsOrChromaTouchNoMissingPlane) {
  // Planes of no pixels may be null; a frame of one row has no chroma plane
  // and comes out grey.
  uint8_t rgba[4 * 5];
  std::fill(std::begin(rgba), std::end(rgba), kFill);
  const uint8_t yRow[5] = {0, 10, 128, 255, 77};
  EXPECT_EQ(qzcommon_OXEGJHWLJa(yRow, nullptr, 5, 1, 0, 0, rgba, 0), 1);
  for (unsigned x = 0; x < 4; ++x) {
    const uint8_t expected[4] = {yRow[x], yRow[x], yRow[x], 255};
    EXPECT_TRUE(std::equal(expected, expected + 4, rgba + 4 * x)) << "pixel " << x;
  }
  for (unsigned c = 16; c < 20; ++c) EXPECT_EQ(rgba[c], kFill) << "byte " << c;

  uint8_t y[5];
  std::fill(std::begin(y), std::end(y), kFill);
  EXPECT_EQ(qzcommon_3QHx3Ewwnl(rgba, 5, 1, 0, y, nullptr, 0, 0), 1);
  for (uint8_t b : y) EXPECT_EQ(b, kFill);

  EXPECT_EQ(qzcommon_OXEGJHWLJa(nullptr, nullptr, 0, 6, 64, 64, nullptr, 256), 1);
  EXPECT_EQ(qzcommon_OXEGJHWLJa(nullptr, nullptr, 6, 0, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(qzcommon_3QHx3Ewwnl(nullptr, 0, 6, 256, nullptr, nullptr, 64, 64), 1);
  EXPECT_EQ(qzcommon_3QHx3Ewwnl(nullptr, 6, 0, 0, nullptr, nullptr, 0, 0), 1);
}

struct ResizeCase {
  unsigned srcW, srcH, dstW, dstH;
  int interpolation;  // the one the widths choose
};

TEST(CameraFrames, YuvResizeEqualsCvResizeOfEachPlane) {
  const ResizeCase cases[] = {
      {640, 360, 640, 480, cv::INTER_AREA},     // equal widths, taller
      {640, 480, 800, 400, cv::INTER_LINEAR},   // wider but shorter
      {1280, 720, 640, 480, cv::INTER_AREA},
      {1920, 1080, 1280, 720, cv::INTER_AREA},
      {1280, 720, 1920, 1080, cv::INTER_LINEAR},
      {641, 481, 333, 247, cv::INTER_AREA},     // odd sizes
      {333, 247, 641, 481, cv::INTER_LINEAR},
      {3, 3, 2, 2, cv::INTER_AREA},
  };
  cv::RNG rng(8);
  for (const ResizeCase& c : cases) {
    for (bool padded : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.srcW << " x " << c.srcH << " to " << c.dstW << " x "
                                        << c.dstH << (padded ? " padded" : " packed"));
      const Strides src = stridesFor(c.srcW, padded), dst = stridesFor(c.dstW, padded);
      Plane sy(c.srcH, c.srcW, src.y), svu(c.srcH / 2, c.srcW / 2 * 2, src.vu);
      Plane dy(c.dstH, c.dstW, dst.y), dvu(c.dstH / 2, c.dstW / 2 * 2, dst.vu);
      sy.randomise(rng);
      svu.randomise(rng);

      // The same two resizes made by hand, into fresh images.
      auto wrap = [](Plane& p, unsigned cols, int type) {
        return cv::Mat(static_cast<int>(p.rows()), static_cast<int>(cols), type, p.data(),
                       p.rows() > 1 && p.stride() != 0 ? size_t{p.stride()} : size_t{cv::Mat::AUTO_STEP});
      };
      const cv::Mat srcY = wrap(sy, c.srcW, CV_8UC1), srcVu = wrap(svu, c.srcW / 2, CV_8UC2);
      const cv::Size ySize(static_cast<int>(c.dstW), static_cast<int>(c.dstH));
      const cv::Size vuSize(static_cast<int>(c.dstW / 2), static_cast<int>(c.dstH / 2));
      auto expectedPlane = [](const cv::Mat& source, cv::Size size, int interpolation,
                              const Plane& plane) {
        cv::Mat resized;
        cv::resize(source, resized, size, 0.0, 0.0, interpolation);
        std::vector<uint8_t> out = plane.bytes();
        for (int r = 0; r < resized.rows; ++r) {
          std::copy(resized.ptr(r), resized.ptr(r) + resized.cols * resized.elemSize(),
                    out.begin() + static_cast<std::ptrdiff_t>(plane.offset(r, 0)));
        }
        return out;
      };
      const int other = c.interpolation == cv::INTER_AREA ? cv::INTER_LINEAR : cv::INTER_AREA;
      const std::vector<uint8_t> expectedY = expectedPlane(srcY, ySize, c.interpolation, dy);
      const std::vector<uint8_t> expectedVu = expectedPlane(srcVu, vuSize, c.interpolation, dvu);
      // The case tells the two interpolations apart.
      ASSERT_NE(expectedY, expectedPlane(srcY, ySize, other, dy));

      ASSERT_EQ(qzcommon_xqO2U0T3wU(sy.data(), svu.data(), c.srcW, c.srcH, src.y, src.vu,
                                    dy.data(), dvu.data(), c.dstW, c.dstH, dst.y, dst.vu),
                1);
      ASSERT_EQ(dy.firstDifference(expectedY), "") << "Y plane";
      ASSERT_EQ(dvu.firstDifference(expectedVu), "") << "VU plane";
    }
  }
}

TEST(CameraFramesDeathTest, NullPlanesAndEmptyResizesEndTheProcess) {
  const char* kFatal = "F/qz: mirk-2\\.7\\.0: OpenCV Error: Assertion failed";
  std::vector<uint8_t> a(4096), b(4096), c(4096);
  EXPECT_DEATH(qzcommon_OXEGJHWLJa(nullptr, b.data(), 4, 4, 0, 0, c.data(), 0), kFatal);
  EXPECT_DEATH(qzcommon_OXEGJHWLJa(a.data(), b.data(), 4, 4, 0, 0, nullptr, 0), kFatal);
  EXPECT_DEATH(qzcommon_3QHx3Ewwnl(a.data(), 4, 4, 0, b.data(), nullptr, 0, 0), kFatal);
  // A chroma plane of height 1 / 2 = 0 rows, and a destination of width 1.
  EXPECT_DEATH(qzcommon_xqO2U0T3wU(a.data(), b.data(), 8, 1, 0, 0, c.data(), c.data() + 64, 4,
                                   4, 0, 0),
               kFatal);
  // An empty target with no scale factors: cv::resize finds the horizontal
  // factor 0, for the Y plane (width 0) and the chroma plane (width 1 / 2).
  const char* kNoFactor = "F/qz: mirk-2\\.7\\.0: OpenCV Error: Assertion failed \\(inv_scale_x > 0\\)";
  EXPECT_DEATH(qzcommon_xqO2U0T3wU(a.data(), b.data(), 8, 8, 0, 0, c.data(), c.data() + 64, 0,
                                   4, 0, 0),
               kNoFactor);
  EXPECT_DEATH(qzcommon_xqO2U0T3wU(a.data(), b.data(), 8, 8, 0, 0, c.data(), c.data() + 64, 1,
                                   4, 0, 0),
               kNoFactor);
}

std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  closedir(dir);
  return names;
}

long workerCount() {
  const std::vector<std::string> names = threadNames();
  return std::count(names.begin(), names.end(), "qz_thread");
}

// Polls until `count` workers exist (they name themselves once they run).
bool awaitWorkers(long count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (workerCount() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(CameraFrames, FourWorkersNamedQzThreadLiveFromLoadToUnload) {
  // No entry point has been called in this process yet.
  ASSERT_TRUE(awaitWorkers(4)) << workerCount() << " workers";
  const std::vector<std::string> names = threadNames();
  std::vector<uint8_t> y(64 * 48), vu(64 * 24), rgba(4 * 64 * 48);
  for (int i = 0; i < 3; ++i) {
    qzcommon_OXEGJHWLJa(y.data(), vu.data(), 64, 48, 0, 0, rgba.data(), 0);
    qzcommon_3QHx3Ewwnl(rgba.data(), 64, 48, 0, y.data(), vu.data(), 0, 0);
  }
  EXPECT_EQ(threadNames(), names) << "a call started or ended a thread";

  // A fresh copy of the library starts four more at load and stops them at
  // unload.
  {
    const mirk::test::FreshLibrary library(MIRK_LIBRARY_PATH);
    EXPECT_TRUE(awaitWorkers(8)) << workerCount() << " workers";
    library.function<decltype(qzcommon_OXEGJHWLJa)>("_Z19qzcommon_OXEGJHWLJaPKhS0_jjjjPhj")(
        y.data(), vu.data(), 64, 48, 0, 0, rgba.data(), 0);
    EXPECT_EQ(workerCount(), 8);
  }
  EXPECT_TRUE(awaitWorkers(4)) << workerCount() << " workers after unloading the copy";
}

TEST(CameraFrames, ConversionsFromEightThreadsAtOnceMatchTheSingleThreadedOnes) {
#if defined(MIRK_TEST_EMULATED)
  constexpr int kRounds = 3;
  constexpr unsigned kBase = 96;
#else
  constexpr int kRounds = 10;
  constexpr unsigned kBase = 320;
#endif
  struct Frame {
    unsigned w, h;
    std::vector<uint8_t> y, vu, rgba;                  // the inputs
    std::vector<uint8_t> rgbaOut, yOut, vuOut;         // single-threaded results
  };
  cv::RNG rng(9);
  std::vector<Frame> frames;
  for (unsigned t = 0; t < 8; ++t) {
    Frame f;
    f.w = kBase + 36 * t + t % 2;
    f.h = kBase * 3 / 4 + 10 * t + t / 4;
    const size_t pixels = size_t{f.w} * f.h;
    f.y.resize(pixels);
    f.vu.resize(f.h / 2 * (f.w / 2 * 2));
    f.rgba.resize(4 * pixels);
    for (auto* v : {&f.y, &f.vu, &f.rgba}) rng.fill(*v, cv::RNG::UNIFORM, 0, 256);
    f.rgbaOut.assign(4 * pixels, kFill);
    f.yOut.assign(pixels, kFill);
    f.vuOut.assign(f.vu.size(), kFill);
    qzcommon_OXEGJHWLJa(f.y.data(), f.vu.data(), f.w, f.h, 0, 0, f.rgbaOut.data(), 0);
    qzcommon_3QHx3Ewwnl(f.rgba.data(), f.w, f.h, 0, f.yOut.data(), f.vuOut.data(), 0, 0);
    frames.push_back(std::move(f));
  }
  std::vector<int> mismatches(frames.size(), 0);
  std::vector<std::thread> hosts;
  for (size_t t = 0; t < frames.size(); ++t) {
    hosts.emplace_back([&, t] {
      const Frame& f = frames[t];
      for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> rgba(f.rgbaOut.size(), kFill), y(f.yOut.size(), kFill),
            vu(f.vuOut.size(), kFill);
        qzcommon_OXEGJHWLJa(f.y.data(), f.vu.data(), f.w, f.h, 0, 0, rgba.data(), 0);
        qzcommon_3QHx3Ewwnl(f.rgba.data(), f.w, f.h, 0, y.data(), vu.data(), 0, 0);
        if (rgba != f.rgbaOut || y != f.yOut || vu != f.vuOut) ++mismatches[t];
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  for (size_t t = 0; t < frames.size(); ++t) {
    EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", " << frames[t].w << " x " << frames[t].h;
  }
}

}  // namespace
