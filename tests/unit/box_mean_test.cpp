#include "common/box_mean.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/guarded_buffer.h"

namespace mirk {
namespace {

using test::GuardedBuffer;

// The formulas, written out independently of the kernels.
uint8_t expected4x4(const uint8_t* src, size_t step, unsigned int j) {
  unsigned int sum = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) sum += src[r * step + 4 * j + c];
  return static_cast<uint8_t>(sum / 16);
}

uint8_t expected2x2(const uint8_t* src, size_t step, unsigned int j) {
  const unsigned int a = src[2 * j], b = src[2 * j + 1], c = src[step + 2 * j],
                     d = src[step + 2 * j + 1];
  return static_cast<uint8_t>(((a + b) / 2 + (c + d) / 2 + 1) / 2);
}

struct RowKernel {
  const char* name;
  unsigned int block;  // source columns and rows per output byte
  void (*run)(const unsigned char*, unsigned int, unsigned int, unsigned char*);
  uint8_t (*expected)(const uint8_t*, size_t, unsigned int);
};

const RowKernel kRowKernels[] = {
    {"boxMean4x4Row", 4, boxMean4x4Row, expected4x4},
    {"boxMean2x2Row", 2, boxMean2x2Row, expected2x2},
};

// Output counts 0 to 70 and a few large ones (vector steps and every tail
// length), random rows, a row step with padding, unaligned pointers. The
// source's last row ends against an inaccessible page, and so does the
// destination: a read past block*n bytes of the last row or a write past n
// bytes faults.
TEST(BoxMean, RowKernelsMatchTheFormulaByteForByte) {
  constexpr size_t kLead = 16;
  std::vector<unsigned int> counts;
  for (unsigned int n = 0; n <= 70; ++n) counts.push_back(n);
  for (unsigned int n : {255u, 640u, 1008u}) counts.push_back(n);
  std::mt19937 rng(7);
  for (const RowKernel& k : kRowKernels) {
    for (unsigned int n : counts) {
      for (size_t offset : {0u, 3u}) {
        const size_t rowBytes = size_t{k.block} * n;
        const size_t step = rowBytes + 5;
        GuardedBuffer src((k.block - 1) * step + rowBytes + offset);
        for (size_t i = 0; i < src.size(); ++i) src.data()[i] = static_cast<uint8_t>(rng());
        const uint8_t* rows = src.data() + offset;
        for (uint8_t fill : {0x00, 0xFF}) {
          GuardedBuffer dst(kLead + n, fill);
          k.run(rows, static_cast<unsigned int>(step), n, dst.data() + kLead);
          for (size_t i = 0; i < kLead; ++i)
            ASSERT_EQ(dst.data()[i], fill) << k.name << " n " << n << ": wrote before the row";
          for (unsigned int j = 0; j < n; ++j) {
            const uint8_t want = k.expected(rows, step, j);
            ASSERT_EQ(dst.data()[kLead + j], want)
                << k.name << " n " << n << " offset " << offset << " fill " << int{fill}
                << ": output " << j;
          }
        }
      }
    }
  }
}

TEST(BoxMean, FixedBlocks) {
  // A 4x4 block of 0..15 sums to 120: the mean 7.5 truncates to 7.
  uint8_t block[16];
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i);
  uint8_t out4 = 0;
  boxMean4x4Row(block, 4, 1, &out4);
  EXPECT_EQ(out4, 7);

  // Upper a, b and lower c, d: each pair is halved with truncation first.
  const struct {
    uint8_t a, b, c, d, expected;
  } kQuads[] = {
      {1, 0, 1, 0, 0}, {1, 1, 0, 0, 1}, {3, 0, 3, 0, 1}, {255, 255, 255, 254, 255},
  };
  // Each quadruple repeated 17 times: one vector step and a scalar tail.
  constexpr unsigned int kN = 17;
  for (const auto& q : kQuads) {
    std::vector<uint8_t> rows(4 * kN);
    for (unsigned int j = 0; j < kN; ++j) {
      rows[2 * j] = q.a;
      rows[2 * j + 1] = q.b;
      rows[2 * kN + 2 * j] = q.c;
      rows[2 * kN + 2 * j + 1] = q.d;
    }
    std::vector<uint8_t> out(kN, 0x5A);
    boxMean2x2Row(rows.data(), 2 * kN, kN, out.data());
    for (unsigned int j = 0; j < kN; ++j)
      ASSERT_EQ(out[j], q.expected) << "(" << int{q.a} << ", " << int{q.b} << ", " << int{q.c}
                                    << ", " << int{q.d} << ") at " << j;
  }
}

// The image drivers: width >> k columns of height / k rows, through both row
// steps, and no more. The source mapping ends with the last whole block, so
// reading the leftover rows or the last row's leftover columns faults.
TEST(BoxMean, ImageDriversCoverWholeBlocksOnly) {
  const struct {
    const char* name;
    unsigned int block;
    void (*run)(const unsigned char*, unsigned int, int, unsigned int, unsigned char*,
                unsigned int);
    uint8_t (*expected)(const uint8_t*, size_t, unsigned int);
  } kDrivers[] = {
      {"boxMean4x4", 4, boxMean4x4, expected4x4},
      {"boxMean2x2", 2, boxMean2x2, expected2x2},
  };
  std::mt19937 rng(8);
  for (const auto& d : kDrivers) {
    const unsigned int width = 83 * d.block + d.block - 1;  // leftover columns
    const int height = 9 * static_cast<int>(d.block) + static_cast<int>(d.block) - 1;
    const unsigned int outCols = width / d.block;
    const int outRows = height / static_cast<int>(d.block);
    const size_t srcStep = width + 9, dstStep = outCols + 3;
    // Only the rows that hold whole blocks are mapped.
    GuardedBuffer src((outRows * d.block - 1) * srcStep + outCols * d.block);
    for (size_t i = 0; i < src.size(); ++i) src.data()[i] = static_cast<uint8_t>(rng());
    std::vector<uint8_t> dst(outRows * dstStep, 0x5A);
    d.run(src.data(), width, height, static_cast<unsigned int>(srcStep), dst.data(),
          static_cast<unsigned int>(dstStep));
    for (int i = 0; i < outRows; ++i)
      for (size_t j = 0; j < dstStep; ++j) {
        const uint8_t want =
            j < outCols
                ? d.expected(src.data() + size_t(i) * d.block * srcStep, srcStep,
                             static_cast<unsigned int>(j))
                : uint8_t{0x5A};
        ASSERT_EQ(dst[i * dstStep + j], want) << d.name << " row " << i << " column " << j;
      }
  }
}

}  // namespace
}  // namespace mirk
