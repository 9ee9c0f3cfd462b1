#include "common/borrowed_mat.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace mirk {
namespace {

unsigned char someBytes[64];

TEST(BorrowMat, StrideRules) {
  struct Case {
    unsigned rows, cols;
    int type;
    unsigned stride;
    size_t step;
  } cases[] = {
      {3, 5, CV_8UC4, 0, 20},   // 0: packed
      {3, 5, CV_8UC4, 24, 24},  // padded
      {1, 5, CV_8UC4, 7, 20},   // one row ignores a short stride
      {2, 3, CV_8UC2, 6, 6},
      {0, 5, CV_8UC1, 0, 5},
  };
  for (const Case& c : cases) {
    const cv::Mat m = borrowMat(c.rows, c.cols, c.type, someBytes, c.stride);
    EXPECT_EQ(m.rows, static_cast<int>(c.rows));
    EXPECT_EQ(m.cols, static_cast<int>(c.cols));
    EXPECT_EQ(m.step[0], c.step) << c.rows << "x" << c.cols << " stride " << c.stride;
    EXPECT_EQ(m.data, someBytes);
  }
}

// Where size_t has 32 bits, the last row of the largest plane ends just
// below 2 GiB; one row more is refused (death test below).
TEST(BorrowMat, LargestPlaneOfA32BitAddressSpace) {
  if (sizeof(size_t) != 4) GTEST_SKIP() << "only where size_t has 32 bits";
  const cv::Mat m = borrowMat(0x8000u, 16, CV_8UC1, someBytes, 0x10000u);
  EXPECT_EQ(m.rows, 0x8000);
  EXPECT_EQ(m.step[0], size_t{0x10000u});
}

// Where size_t has 64 bits, packed rows of 0x7FFFFFFF pixels of 4 bytes
// (2^33 - 4 bytes): 0x40000000 of them end 2^32 bytes below 2^63; one row more is
// refused (death test below).
TEST(BorrowMat, LargestPlaneOfA64BitAddressSpace) {
  if (sizeof(size_t) != 8) GTEST_SKIP() << "only where size_t has 64 bits";
  const cv::Mat m = borrowMat(0x40000000u, 0x7FFFFFFFu, CV_8UC4, someBytes, 0);
  EXPECT_EQ(m.rows, 0x40000000);
  EXPECT_EQ(m.cols, 0x7FFFFFFF);
  EXPECT_EQ(m.step[0], size_t{4} * 0x7FFFFFFFu);
}

TEST(BorrowMat, ZeroPixelsAcceptAnyPointer) {
  EXPECT_TRUE(borrowMat(0, 7, CV_8UC4, nullptr, 0).empty());
  EXPECT_TRUE(borrowMat(7, 0, CV_8UC4, nullptr, 0).empty());
  // The largest side a header can hold, 2^31 - 1, with no pixels.
  const cv::Mat tall = borrowMat(0x7FFFFFFFu, 0, CV_8UC1, nullptr, 0);
  EXPECT_TRUE(tall.empty());
  EXPECT_EQ(tall.rows, 0x7FFFFFFF);
  const cv::Mat wide = borrowMat(0, 0x7FFFFFFFu, CV_8UC1, nullptr, 0);
  EXPECT_TRUE(wide.empty());
  EXPECT_EQ(wide.cols, 0x7FFFFFFF);
}

// Sizes a header cannot describe end in the fatal line, never in a header of
// negative or wrapped size.
TEST(BorrowMatDeathTest, SizesBeyondTheHeaderEndInTheFatalLine) {
  struct Case {
    unsigned rows, cols;
    int type;
    unsigned stride;
    unsigned sizeBits;  // overflows only where size_t has this many bits; 0: everywhere
  } cases[] = {
      {0x80000000u, 1, CV_8UC1, 0, 0},
      {1, 0x80000000u, CV_8UC1, 0, 0},
      {0xFFFFFFFFu, 0xFFFFFFFFu, CV_8UC4, 0, 0},
      {2, 0x40000000u, CV_8UC4, 0, 32},         // row bytes beyond 4 GiB
      {0x10001u, 16, CV_8UC1, 0x10000u, 32},    // stride x rows beyond 4 GiB
      {0x8001u, 16, CV_8UC1, 0x10000u, 32},     // the last row would end past 2 GiB
      {0x7FFFFFFFu, 0x7FFFFFFFu, CV_8UC1, 0, 32},
      {0x40000001u, 0x7FFFFFFFu, CV_8UC4, 0, 64},  // the last row would end past 2^63
      {0x7FFFFFFFu, 0x7FFFFFFFu, CV_8UC4, 0, 64},  // 2^64 bytes
  };
  for (const Case& c : cases) {
    if (c.sizeBits != 0 && c.sizeBits != 8 * sizeof(size_t)) continue;
    EXPECT_DEATH(borrowMat(c.rows, c.cols, c.type, someBytes, c.stride),
                 "F/qz: mirk-2\\.7\\.0: OpenCV Error: Assertion failed")
        << c.rows << "x" << c.cols << " stride " << c.stride;
  }
}

TEST(BorrowMatDeathTest, NullPointerOrShortStrideEndInTheFatalLine) {
  EXPECT_DEATH(borrowMat(2, 2, CV_8UC4, nullptr, 0), "Assertion failed \\(total\\(\\) == 0");
  EXPECT_DEATH(borrowMat(2, 4, CV_8UC4, someBytes, 15), "Assertion failed \\(_step >= minstep");
  EXPECT_DEATH(borrowMat(2, 4, CV_8UC4, someBytes, 1), "Assertion failed \\(_step >= minstep");
}

}  // namespace
}  // namespace mirk
