#include "common/row_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/guarded_buffer.h"

namespace mirk {
namespace {

using test::GuardedBuffer;

// A kernel seen as two source rows (the second is empty except for
// nv21RowToRgba), a width and a destination row, with the bytes it may read
// and write for that width.
struct Kernel {
  const char* name;
  size_t (*srcBytes)(unsigned int w);
  size_t (*src2Bytes)(unsigned int w);
  size_t (*dstBytes)(unsigned int w);
  void (*vector)(const uint8_t* s, const uint8_t* s2, unsigned int w, uint8_t* d);
  void (*reference)(const uint8_t* s, const uint8_t* s2, unsigned int w, uint8_t* d);
};

size_t none(unsigned int) { return 0; }
size_t oneByte(unsigned int w) { return w; }
size_t threeBytes(unsigned int w) { return 3 * size_t{w}; }
size_t fourBytes(unsigned int w) { return 4 * size_t{w}; }
size_t vuOfCeilPairs(unsigned int w) { return 2 * (size_t{w} / 2 + (w & 1u)); }
size_t wholePairs(unsigned int w) { return 2 * (size_t{w} / 2); }
size_t rgbaOfWholePairs(unsigned int w) { return 8 * (size_t{w} / 2); }

const Kernel kKernels[] = {
    {"bgrRowToGray", threeBytes, none, oneByte,
     [](const uint8_t* s, const uint8_t*, unsigned int w, uint8_t* d) { bgrRowToGray(s, w, d); },
     [](const uint8_t* s, const uint8_t*, unsigned int w, uint8_t* d) {
       bgrRowToGrayReference(s, w, d);
     }},
    {"rgbaRowToGray", fourBytes, none, oneByte,
     [](const uint8_t* s, const uint8_t*, unsigned int w, uint8_t* d) { rgbaRowToGray(s, w, d); },
     [](const uint8_t* s, const uint8_t*, unsigned int w, uint8_t* d) {
       rgbaRowToGrayReference(s, w, d);
     }},
    {"rgbaRowToVu", fourBytes, none, vuOfCeilPairs,
     [](const uint8_t* s, const uint8_t*, unsigned int w, uint8_t* d) { rgbaRowToVu(s, w, d); },
     [](const uint8_t* s, const uint8_t*, unsigned int w, uint8_t* d) {
       rgbaRowToVuReference(s, w, d);
     }},
    {"nv21RowToRgba", wholePairs, wholePairs, rgbaOfWholePairs,
     [](const uint8_t* s, const uint8_t* s2, unsigned int w, uint8_t* d) {
       nv21RowToRgba(s, s2, w, d);
     },
     [](const uint8_t* s, const uint8_t* s2, unsigned int w, uint8_t* d) {
       nv21RowToRgbaReference(s, s2, w, d);
     }},
};

std::vector<unsigned int> testWidths() {
  std::vector<unsigned int> widths;
  for (unsigned int w = 0; w <= 70; ++w) widths.push_back(w);
  for (unsigned int w : {255u, 1023u, 1920u, 4031u}) widths.push_back(w);
  return widths;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Index of the first difference, or -1.
long firstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

// For every width, with every source ending against an inaccessible page and
// the destination too, at several misalignments: both paths write exactly
// the prefix, of the row's permitted size, of the reference result for the
// longest row, and leave the bytes before the destination alone. Two
// destination fills show that every permitted byte is written.
TEST(RowKernels, VectorPathMatchesReferenceByteForByte) {
  constexpr size_t kLead = 16;  // guard bytes before the destination
  const std::vector<unsigned int> widths = testWidths();
  const unsigned int longest = *std::max_element(widths.begin(), widths.end());
  for (const Kernel& k : kKernels) {
    const std::vector<uint8_t> s = randomBytes(k.srcBytes(longest), 1);
    const std::vector<uint8_t> s2 = randomBytes(k.src2Bytes(longest), 2);
    std::vector<uint8_t> expected(k.dstBytes(longest));
    k.reference(s.data(), s2.data(), longest, expected.data());

    for (unsigned int w : widths) {
      for (size_t offset : {0u, 1u, 7u}) {
        GuardedBuffer src(k.srcBytes(w) + offset), src2(k.src2Bytes(w) + offset);
        std::copy_n(s.data(), k.srcBytes(w), src.data() + offset);
        std::copy_n(s2.data(), k.src2Bytes(w), src2.data() + offset);
        const size_t n = k.dstBytes(w);
        for (const auto& path : {k.vector, k.reference}) {
          for (uint8_t fill : {0x00, 0xFF}) {
            GuardedBuffer dst(kLead + n + offset, fill);
            uint8_t* out = dst.data() + kLead + offset;
            path(src.data() + offset, src2.data() + offset, w, out);
            const std::string where = std::string(k.name) + " width " + std::to_string(w) +
                                      " offset " + std::to_string(offset) +
                                      (path == k.vector ? " vector" : " reference");
            for (size_t i = 0; i < kLead + offset; ++i)
              ASSERT_EQ(dst.data()[i], fill) << where << ": byte written before the row at " << i;
            const long at = firstDifference(out, expected.data(), n);
            ASSERT_EQ(at, -1) << where << " fill " << int{fill} << ": at byte " << at
                              << " expected " << int{expected[at]} << " got " << int{out[at]};
          }
        }
      }
    }
  }
}

struct Pixel3 {
  uint8_t c0, c1, c2, expected;
};

TEST(RowKernels, GreyOfKnownColours) {
  // Channels in memory order; the RGBA kernel weights them 77, 150, 29 and
  // the three-byte kernel 29, 150, 77. 17 copies fill a vector group and a
  // per-pixel tail.
  const struct {
    const char* kernel;
    Pixel3 px;
  } kCases[] = {
      {"rgba", {0, 0, 0, 0}},         {"rgba", {255, 255, 255, 255}}, {"rgba", {255, 0, 0, 77}},
      {"rgba", {0, 255, 0, 149}},     {"rgba", {0, 0, 255, 29}},      {"rgba", {128, 128, 128, 128}},
      {"bgr", {255, 0, 0, 29}},       {"bgr", {0, 0, 255, 77}},       {"bgr", {255, 255, 255, 255}},
      {"bgr", {0, 0, 0, 0}},
  };
  constexpr unsigned int kW = 17;
  for (const auto& c : kCases) {
    std::vector<uint8_t> out(kW, 0x5A);
    if (std::string(c.kernel) == "rgba") {
      for (uint8_t alpha : {0, 255}) {
        std::vector<uint8_t> row;
        for (unsigned int x = 0; x < kW; ++x) row.insert(row.end(), {c.px.c0, c.px.c1, c.px.c2, alpha});
        rgbaRowToGray(row.data(), kW, out.data());
        for (unsigned int x = 0; x < kW; ++x)
          ASSERT_EQ(out[x], c.px.expected) << "rgba " << int{c.px.c0} << "," << int{c.px.c1} << ","
                                           << int{c.px.c2} << " alpha " << int{alpha} << " at " << x;
      }
    } else {
      std::vector<uint8_t> row;
      for (unsigned int x = 0; x < kW; ++x) row.insert(row.end(), {c.px.c0, c.px.c1, c.px.c2});
      bgrRowToGray(row.data(), kW, out.data());
      for (unsigned int x = 0; x < kW; ++x)
        ASSERT_EQ(out[x], c.px.expected) << "bgr " << int{c.px.c0} << "," << int{c.px.c1} << ","
                                         << int{c.px.c2} << " at " << x;
    }
  }
}

TEST(RowKernels, VuOfKnownColours) {
  const struct {
    uint8_t r, g, b, v, u;
  } kCases[] = {
      {0, 0, 0, 128, 128},     {255, 255, 255, 128, 128}, {77, 77, 77, 128, 128},
      {255, 0, 0, 255, 85},    {0, 255, 0, 21, 43},       {0, 0, 255, 107, 255},
  };
  constexpr unsigned int kW = 33;  // two vector groups and an odd tail
  std::mt19937 rng(3);
  for (const auto& c : kCases) {
    // Odd pixels are random: they must not change the output.
    std::vector<uint8_t> row(4 * kW);
    for (unsigned int x = 0; x < kW; ++x) {
      for (int ch = 0; ch < 4; ++ch) row[4 * x + ch] = static_cast<uint8_t>(rng());
      if (x % 2 == 0) {
        row[4 * x] = c.r;
        row[4 * x + 1] = c.g;
        row[4 * x + 2] = c.b;
      }
    }
    std::vector<uint8_t> out(vuOfCeilPairs(kW), 0x5A);
    rgbaRowToVu(row.data(), kW, out.data());
    for (size_t j = 0; j < out.size() / 2; ++j) {
      ASSERT_EQ(out[2 * j], c.v) << "V of " << int{c.r} << "," << int{c.g} << "," << int{c.b}
                                 << " pair " << j;
      ASSERT_EQ(out[2 * j + 1], c.u) << "U of " << int{c.r} << "," << int{c.g} << "," << int{c.b}
                                     << " pair " << j;
    }
  }
}

TEST(RowKernels, RgbaOfKnownNv21Values) {
  const struct {
    uint8_t y, v, u, r, g, b;
  } kCases[] = {
      {0, 128, 128, 0, 0, 0},
      {255, 128, 128, 255, 255, 255},
      {0, 255, 255, 179, 0, 224},
      {255, 255, 0, 255, 208, 29},
  };
  constexpr unsigned int kW = 35;  // two vector groups, a pair tail, an odd last pixel
  for (const auto& c : kCases) {
    const std::vector<uint8_t> y(kW, c.y);
    std::vector<uint8_t> vu;
    for (unsigned int j = 0; j < kW / 2; ++j) vu.insert(vu.end(), {c.v, c.u});
    std::vector<uint8_t> out(4 * kW, 0x5A);
    nv21RowToRgba(y.data(), vu.data(), kW, out.data());
    for (unsigned int x = 0; x < kW; ++x) {
      const uint8_t want[4] = {c.r, c.g, c.b, 255};
      for (int ch = 0; ch < 4; ++ch) {
        const uint8_t expected = x + 1 < kW ? want[ch] : uint8_t{0x5A};  // last pixel unwritten
        ASSERT_EQ(out[4 * x + ch], expected) << "Y " << int{c.y} << " V " << int{c.v} << " U "
                                             << int{c.u} << " pixel " << x << " channel " << ch;
      }
    }
  }
}

// Every Y, V, U triple through the vector path against the per-pixel
// formula: the vector path applies each pair's chroma as a clamped byte
// offset, so the clamps at both ends are checked for every value. Row k of V
// gives pair j U = j and its two pixels Y = 2j + k and 2j + 1 + k (mod 256);
// with k even from 0 to 254 each pair meets every Y.
TEST(RowKernels, Nv21ToRgbaOfEveryYvuTriple) {
  constexpr unsigned int kW = 512;
  std::vector<uint8_t> y(kW), vu(kW), got(4 * kW), want(4 * kW);
  for (int v = 0; v < 256; ++v) {
    for (unsigned int j = 0; j < kW / 2; ++j) {
      vu[2 * j] = static_cast<uint8_t>(v);
      vu[2 * j + 1] = static_cast<uint8_t>(j);
    }
    for (unsigned int k = 0; k < 256; k += 2) {
      for (unsigned int x = 0; x < kW; ++x) y[x] = static_cast<uint8_t>(x + k);
      nv21RowToRgba(y.data(), vu.data(), kW, got.data());
      nv21RowToRgbaReference(y.data(), vu.data(), kW, want.data());
      const long at = firstDifference(got.data(), want.data(), got.size());
      ASSERT_EQ(at, -1) << "V " << v << " U " << at / 8 << " Y " << int{y[at / 4]} << " channel "
                        << at % 4 << ": expected " << int{want[at]} << " got " << int{got[at]};
    }
  }
}

// The fixed-point weights against the floating-point full-range BT.601
// matrix, over random pixels: a wrong constant cannot hide behind a
// reference that shares it. The bounds are the weight rounding (at most
// 0.45 forward and 0.82 back at the extremes) plus the final rounding.
TEST(RowKernels, CloseToFloatingPointBt601) {
  constexpr int kForwardTolerance = 1;
  constexpr int kInverseTolerance = 2;
  constexpr unsigned int kW = 4096;
  const std::vector<uint8_t> rgba = randomBytes(4 * kW, 4);
  std::vector<uint8_t> grey(kW), vu(kW), back(4 * kW);
  rgbaRowToGray(rgba.data(), kW, grey.data());
  rgbaRowToVu(rgba.data(), kW, vu.data());
  const auto clamp = [](double v) { return std::min(255.0, std::max(0.0, std::round(v))); };
  for (unsigned int x = 0; x < kW; ++x) {
    const double r = rgba[4 * x], g = rgba[4 * x + 1], b = rgba[4 * x + 2];
    ASSERT_NEAR(grey[x], clamp(0.299 * r + 0.587 * g + 0.114 * b), kForwardTolerance) << "Y at " << x;
    if (x % 2 == 0) {
      ASSERT_NEAR(vu[x], clamp(0.5 * r - 0.418688 * g - 0.081312 * b + 128), kForwardTolerance)
          << "V at " << x;
      ASSERT_NEAR(vu[x + 1], clamp(-0.168736 * r - 0.331264 * g + 0.5 * b + 128),
                  kForwardTolerance)
          << "U at " << x;
    }
  }
  const std::vector<uint8_t> y = randomBytes(kW, 5), chroma = randomBytes(kW, 6);
  nv21RowToRgba(y.data(), chroma.data(), kW, back.data());
  for (unsigned int x = 0; x < kW; ++x) {
    const double yy = y[x], dv = chroma[x & ~1u] - 128.0, du = chroma[x | 1u] - 128.0;
    ASSERT_NEAR(back[4 * x], clamp(yy + 1.402 * dv), kInverseTolerance) << "R at " << x;
    ASSERT_NEAR(back[4 * x + 1], clamp(yy - 0.344136 * du - 0.714136 * dv), kInverseTolerance)
        << "G at " << x;
    ASSERT_NEAR(back[4 * x + 2], clamp(yy + 1.772 * du), kInverseTolerance) << "B at " << x;
  }
}

}  // namespace
}  // namespace mirk
