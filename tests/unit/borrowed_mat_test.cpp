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
// below 2 GiB; one row more is refused (next test).
TEST(BorrowMat, LargestPlaneOfA32BitAddressSpace) {
  if (sizeof(size_t) != 4) GTEST_SKIP() << "only where size_t has 32 bits";
  const cv::Mat m = borrowMat(0x8000u, 16, CV_8UC1, someBytes, 0x10000u);
  EXPECT_EQ(m.rows, 0x8000);
  EXPECT_EQ(m.step[0], size_t{0x10000u});
}

TEST(BorrowMat, ZeroPixelsAcceptAnyPointer) {
  EXPECT_TRUE(borrowMat(0, 7, CV_8UC4, nullptr, 0).empty());
  EXPECT_TRUE(borrowMat(7, 0, CV_8UC4, nullptr, 0).empty());
}

// Sizes a header cannot describe end in the fatal line, never in a header of
// negative or wrapped size.
TEST(BorrowMatDeathTest, SizesBeyondTheHeaderEndInTheFatalLine) {
  struct Case {
    unsigned rows, cols;
    int type;
    unsigned stride;
    bool only32;  // overflows only where size_t has 32 bits
  } cases[] = {
      {0x80000000u, 1, CV_8UC1, 0, false},
      {1, 0x80000000u, CV_8UC1, 0, false},
      {0xFFFFFFFFu, 0xFFFFFFFFu, CV_8UC4, 0, false},
      {2, 0x40000000u, CV_8UC4, 0, true},         // row bytes beyond 4 GiB
      {0x10001u, 16, CV_8UC1, 0x10000u, true},    // stride x rows beyond 4 GiB
      {0x8001u, 16, CV_8UC1, 0x10000u, true},     // the last row would end past 2 GiB
      {0x7FFFFFFFu, 0x7FFFFFFFu, CV_8UC1, 0, true},
  };
  for (const Case& c : cases) {
    if (c.only32 && sizeof(size_t) != 4) continue;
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
