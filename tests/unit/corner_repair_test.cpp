#include "scanner/corner_repair.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace mirk {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(RepairCorners, WorkedExamplesIn100By80) {
  const cv::Mat image(80, 100, CV_8UC1);
  struct Case {
    const char* name;
    CornerList in, out;
    int result;
  } cases[] = {
      {"all inside, on the border",
       {{0, 0}, {99, 0}, {99, 79}, {0, 79}},
       {{0, 0}, {99, 0}, {99, 79}, {0, 79}},
       1},
      // Top-left: side TL-BL meets the top at -8.67 (outside), the left at
      // 32.5 -> 32; side TL-TR meets the left at -3.5 (outside), the top at
      // 23.33 -> 23; the midpoint is (11.5, 16).
      {"top-left outside",
       {{-10, -5}, {90, 10}, {90, 70}, {10, 70}},
       {{11.5f, 16}, {90, 10}, {90, 70}, {10, 70}},
       1},
      // The right side lies on x = 99.5, parallel to the right border: no
      // repair, and flooring brings both corners inside.
      {"right side just beyond",
       {{10, 10}, {99.5f, 10}, {99.5f, 70}, {10, 70}},
       {{10, 10}, {99, 10}, {99, 70}, {10, 70}},
       1},
      {"left side just before",
       {{-0.5f, 10}, {90, 10}, {90, 70}, {-0.5f, 70}},
       {{-1, 10}, {90, 10}, {90, 70}, {-1, 70}},
       0},
      {"slightly larger than the image",
       {{-3, -3}, {102, -3}, {102, 82}, {-3, 82}},
       {{-3, -3}, {102, -3}, {102, 82}, {-3, 82}},
       0},
      // A NaN coordinate with the other in range counts as inside.
      {"NaN inside",
       {{kNaN, 10}, {90, 10}, {90, 70}, {10, 70}},
       {{kNaN, 10}, {90, 10}, {90, 70}, {10, 70}},
       1},
      // (NaN, -5) is outside; its border points are NaN, pass the test and
      // round to (0, 0).
      {"NaN outside",
       {{kNaN, -5}, {90, 10}, {90, 70}, {10, 70}},
       {{0, 0}, {90, 10}, {90, 70}, {10, 70}},
       1},
      // TR's side TL-TR runs through the input TL (-10, -5): it meets the
      // right border at y = 8.625 -> 9, and side TR-BR falls back to the right
      // border at y = 43, so TR becomes (99, 26). Through the repaired TL
      // (15, 16) it would be (99, 27).
      {"two corners outside",
       {{-10, -5}, {110, 10}, {90, 70}, {10, 70}},
       {{15, 16}, {99, 26}, {90, 70}, {10, 70}},
       1},
      // Border points round to nearest, ties to even: 32.5 -> 32 above, and
      // here 33.5 -> 34, so TL becomes (11.5, 17).
      {"ties to even",
       {{-10, -5}, {90, 10}, {90, 70}, {10, 72}},
       {{11.5f, 17}, {90, 10}, {90, 70}, {10, 72}},
       1},
      // Bottom-right: side TR-BR meets the bottom at x = 107.25 (outside), the
      // right at y = 46; side BL-BR meets the right at y = 87.8 (outside), the
      // bottom at x = 55; the midpoint is (77, 62.5).
      {"bottom-right outside",
       {{10, 10}, {90, 10}, {110, 90}, {10, 70}},
       {{10, 10}, {90, 10}, {77, 62.5f}, {10, 70}},
       1},
      // Side TR-BR meets the bottom inside, at x = 94.3125 -> 94; side BL-BR
      // falls back to the bottom at x = 48.25 -> 48.
      {"bottom-right below",
       {{10, 10}, {90, 10}, {95, 90}, {10, 70}},
       {{10, 10}, {90, 10}, {71, 79}, {10, 70}},
       1},
      // Bottom-left: side BL-BR meets the left at y = 88 (outside), the bottom
      // at x = 45; side TL-BL meets the bottom at x = -7.25 (outside), the
      // left at y = 50; the midpoint is (22.5, 64.5).
      {"bottom-left outside",
       {{10, 10}, {90, 10}, {90, 70}, {-10, 90}},
       {{10, 10}, {90, 10}, {90, 70}, {22.5f, 64.5f}},
       1},
      // Side TR-BR meets both the bottom (x = 95.75 -> 96) and the right
      // border (y = 53) inside: BR takes the bottom, TR the right. TL-TR meets
      // the right at y = 5.32 -> 5; BL-BR falls back to the bottom at x = 61.
      {"right corners outside",
       {{10, 10}, {105, 5}, {95, 85}, {10, 70}},
       {{10, 10}, {99, 29}, {78.5f, 79}, {10, 70}},
       1},
      // Every side cuts a corner of the image, meeting both of its borders
      // inside; each corner takes the first border of the table: TL (0, 57)
      // and (0, 23), TR (27, 0) and (73, 0), BR (99, 22) and (99, 58), BL
      // (75, 79) and (25, 79).
      {"diamond around the image",
       {{-20, 40}, {50, -20}, {120, 40}, {50, 101}},
       {{0, 40}, {50, 0}, {99, 40}, {50, 79}},
       1},
      // Side BL-BR cuts the bottom-left corner: BL takes the left border at
      // y = 65.7 -> 66 and, from TL-BL, (0, 35); BR takes (67, 79) from TR-BR
      // and the bottom at x = 23.25 -> 23 from BL-BR.
      {"bottom corners outside",
       {{10, 10}, {90, 10}, {60, 100}, {-10, 60}},
       {{10, 10}, {90, 10}, {45, 79}, {0, 50.5f}},
       1},
      // Far outside and not repairable: flooring saturates at the int range.
      {"beyond the int range",
       {{-1e10f, 10}, {90, 10}, {90, 70}, {-1e10f, 70}},
       {{-2147483648.0f, 10}, {90, 10}, {90, 70}, {-2147483648.0f, 70}},
       0},
  };
  for (const Case& c : cases) {
    CornerList corners = c.in;
    EXPECT_EQ(repairCorners(corners, image), c.result) << c.name;
    ASSERT_EQ(corners.size(), 4u) << c.name;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(sameFloat(corners[i].x, c.out[i].x) && sameFloat(corners[i].y, c.out[i].y))
          << c.name << ", corner " << i << ": expected " << c.out[i] << ", actual " << corners[i];
    }
  }
}

}  // namespace
}  // namespace mirk
