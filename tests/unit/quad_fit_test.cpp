#include "scanner/quad_fit.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace mirk {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult samePoints(const std::vector<cv::Point2f>& expected,
                                      const std::vector<cv::Point2f>& actual) {
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure()
           << "size: expected " << expected.size() << ", actual " << actual.size();
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      return ::testing::AssertionFailure() << "point " << i << ": expected " << expected[i]
                                           << ", actual " << actual[i];
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(LerpPoint, EndsAreExact) {
  const cv::Point2f a(0.1f, 123.456f), b(637.3f, -0.3f);
  EXPECT_EQ(lerpPoint(a, b, 0.0f), a);
  EXPECT_EQ(lerpPoint(a, b, 1.0f), b);
  // The 16th sample of a walk: 15 * nearest float to 1/15 is exactly 1.
  EXPECT_EQ(15.0f * 0.06666667f, 1.0f);
  EXPECT_EQ(lerpPoint(a, b, 15.0f * 0.06666667f), b);
}

TEST(OrderCorners, WorkedExamples) {
  struct Case {
    std::vector<cv::Point2f> in, out;
  } cases[] = {
      {{{10, 0}, {0, 0}, {0, 10}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      // Diamond: the second leftmost is the first of the two points at x = 5.
      {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}, {{5, 0}, {10, 5}, {5, 10}, {0, 5}}},
      // Two leftmost on equal y: the second leftmost becomes TL.
      {{{0, 4}, {1, 4}, {9, 0}, {9, 8}}, {{1, 4}, {9, 0}, {9, 8}, {0, 4}}},
      // Right pair on equal y: the later one becomes TR.
      {{{0, 0}, {5, 3}, {0, 6}, {9, 3}}, {{0, 0}, {9, 3}, {5, 3}, {0, 6}}},
      // The same with the right pair at indices 0 and 3: the later is still TR.
      {{{9, 3}, {0, 0}, {0, 6}, {5, 3}}, {{0, 0}, {5, 3}, {9, 3}, {0, 6}}},
      // Three on the leftmost column: the first two by index are the left pair.
      {{{0, 0}, {0, 5}, {0, 9}, {9, 3}}, {{0, 0}, {9, 3}, {0, 9}, {0, 5}}},
      // No x below the running minimum's start: indices 0 and 1 are the left pair.
      {{{1e12f, 0}, {1e12f, 1}, {2e12f, 2}, {3e12f, 3}},
       {{1e12f, 0}, {2e12f, 2}, {3e12f, 3}, {1e12f, 1}}},
  };
  for (Case& c : cases) {
    std::vector<cv::Point2f> points = c.in;
    orderCorners(points);
    EXPECT_TRUE(samePoints(c.out, points)) << "input " << cv::Mat(c.in).reshape(1);
  }
}

const std::vector<cv::Point2f> kBox = {{0, 0}, {150, 0}, {150, 100}, {0, 100}};

TEST(WalkSide, WorkedExamplesOfTheTopSide) {
  struct Case {
    std::vector<cv::Point> contour;
    std::vector<cv::Point2f> collected;
  } cases[] = {
      // Only sample 0 at x = 0 sees x = -10. Its walk examines y = 0, 10, 20,
      // 30 and 40 (window up to 50) and stops before y = 50.
      {{{-10, 50}}, {{-10, 50}}},
      {{{-10, 51}}, {}},
      {{{-11, 0}}, {}},
      // Sample 0 takes (10, 10); sample 1 (x = 10) both; sample 2, whose
      // window starts just above 10 after rounding, (11, 0) only.
      {{{10, 10}, {11, 0}}, {{10, 10}, {10, 10}, {11, 0}, {11, 0}}},
  };
  for (const Case& c : cases) {
    const ContourList contours = {c.contour};
    std::vector<cv::Point2f> side;
    walkSide(contours, 0, kBox, kSideTop, side);
    EXPECT_TRUE(samePoints(c.collected, side)) << "contour " << cv::Mat(c.contour).reshape(1);
  }
}

TEST(WalkSide, EachModeWalksItsOwnSideInward) {
  // A point 35 pixels inside the middle of each side of a 200 x 200 box is
  // reached by the walks of that side only (they reach 80 + 10 inward).
  const std::vector<cv::Point2f> box = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
  struct Case {
    int mode;
    cv::Point point;
  } cases[] = {
      {kSideTop, {100, 35}},
      {kSideRight, {165, 100}},
      {kSideBottom, {100, 165}},
      {kSideLeft, {35, 100}},
  };
  for (const Case& c : cases) {
    for (int mode = 0; mode < 4; ++mode) {
      const ContourList contours = {{c.point}};
      std::vector<cv::Point2f> side;
      walkSide(contours, 0, box, mode, side);
      EXPECT_EQ(side.empty(), mode != c.mode) << "point " << c.point << " mode " << mode;
    }
  }
}

TEST(WalkSide, EndSamplesWalkAlongTheBoxEdgesToTheOppositeSide) {
  // The first and the last walk of a side run along the box's edges, 80
  // pixels in. A point 90 pixels in from each end of the side lies on the far
  // edge of the window at the 40 % mark, the last one those walks examine;
  // the next sample's window is 13.3 pixels along.
  const std::vector<cv::Point2f> box = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
  struct Case {
    int mode;
    cv::Point nearStart, nearEnd;
  } cases[] = {
      {kSideTop, {0, 90}, {200, 90}},
      {kSideRight, {110, 0}, {110, 200}},
      {kSideBottom, {0, 110}, {200, 110}},
      {kSideLeft, {90, 0}, {90, 200}},
  };
  for (const Case& c : cases) {
    const ContourList contours = {{c.nearEnd, c.nearStart}};
    std::vector<cv::Point2f> side;
    walkSide(contours, 0, box, c.mode, side);
    EXPECT_TRUE(samePoints({cv::Point2f(c.nearStart), cv::Point2f(c.nearEnd)}, side))
        << "mode " << c.mode;
  }
}

TEST(WalkSide, DegenerateSegmentsEndAfterTheirFirstWindow) {
  struct Case {
    const char* name;
    std::vector<cv::Point2f> box;
    int mode;
    std::vector<cv::Point> contour;
    size_t collected;
  } cases[] = {
      // Zero-length segments: every walk looks at its start only.
      {"point box", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, kSideTop, {{100, 100}}, 0},
      {"point box, point inside", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, kSideLeft, {{5, 5}}, 16},
      {"zero height", {{0, 7}, {150, 7}, {150, 7}, {0, 7}}, kSideTop, {{75, 30}}, 0},
      {"zero height, left", {{0, 7}, {150, 7}, {150, 7}, {0, 7}}, kSideLeft, {{75, 30}}, 0},
      // Sideways: the left walk moves along y only and never passes its x limit.
      {"sideways", {{0, 0}, {0, 100}, {0, 200}, {0, 300}}, kSideLeft, {{500, 500}}, 0},
      // The watched coordinate moves by less than the float step of its value.
      {"rounding creep", {{0, 1e8f}, {150, 1e8f}, {150.001f, 1e8f + 1000}, {0.001f, 1e8f + 1000}},
       kSideRight, {{0, 0}}, 0},
      // A huge box still examines a bounded number of positions.
      {"huge box", {{0, 0}, {1e9f, 0}, {1e9f, 1e9f}, {0, 1e9f}}, kSideTop, {{5, 5}}, 1},
      // Its first walk steps exactly 10 down x = 0 and stops after the
      // position at 10 * (kMaxWalkPositions - 1).
      {"huge box, last position", {{0, 0}, {1e9f, 0}, {1e9f, 1e9f}, {0, 1e9f}}, kSideTop,
       {{0, 10 * (kMaxWalkPositions - 1) + 5}}, 1},
      {"huge box, one position more", {{0, 0}, {1e9f, 0}, {1e9f, 1e9f}, {0, 1e9f}}, kSideTop,
       {{0, 10 * kMaxWalkPositions + 5}}, 0},
  };
  for (const Case& c : cases) {
    const ContourList contours = {c.contour};
    std::vector<cv::Point2f> side;
    walkSide(contours, 0, c.box, c.mode, side);
    EXPECT_EQ(side.size(), c.collected) << c.name;
  }
}

using WalkSideDeathTest = ::testing::Test;

TEST(WalkSideDeathTest, ModeOutsideTheFourSidesIsAnOpenCvError) {
  const ContourList contours = {{{5, 5}}};
  for (int mode : {-1, 4}) {
    EXPECT_DEATH(
        {
          std::vector<cv::Point2f> side;
          walkSide(contours, 0, kBox, mode, side);
        },
        "^F/qz: mirk-2\\.7\\.0: OpenCV Error: Assertion failed \\(mode >= 0 && mode < 4")
        << "mode " << mode;
  }
}

TEST(WalkPositionBound, CoversEveryWalkThatEndsByItsLimit) {
  // floor(0.04 * length) + 1 positions are needed without rounding.
  for (float length : {0.0f, 9.0f, 10.0f, 100.0f, 639.0f, 905.0f, 1e5f}) {
    EXPECT_GE(walkPositionBound(length), static_cast<int>(0.04f * length) + 2) << length;
  }
  EXPECT_EQ(walkPositionBound(std::numeric_limits<float>::infinity()), kMaxWalkPositions);
  EXPECT_EQ(walkPositionBound(kNaN), kMaxWalkPositions);
  EXPECT_EQ(walkPositionBound(1e30f), kMaxWalkPositions);
}

// The outline of an axis-aligned rectangle, one point per pixel.
std::vector<cv::Point> rectangleOutline(int x0, int y0, int x1, int y1) {
  std::vector<cv::Point> points;
  for (int x = x0; x < x1; ++x) points.emplace_back(x, y0);
  for (int y = y0; y < y1; ++y) points.emplace_back(x1, y);
  for (int x = x1; x > x0; --x) points.emplace_back(x, y1);
  for (int y = y1; y > y0; --y) points.emplace_back(x0, y);
  return points;
}

TEST(FitQuadrilateral, RectangleOutlinesGiveTheirCorners) {
  struct Case {
    cv::Size image;
    cv::Rect outline;  // x0, y0 and x1, y1 as x, y, width, height
    int result;
  } cases[] = {
      {{640, 480}, {40, 30, 560, 400}, 1},
      {{200, 150}, {10, 10, 180, 130}, 1},
      {{150, 100}, {10, 10, 180, 80}, 0},    // right side beyond the image: corners kept
      {{200, 150}, {10, 10, 189, 139}, 1},   // on the last column and the last row
      {{200, 150}, {10, 10, 190, 100}, 0},   // one column beyond the last
      {{200, 150}, {10, 10, 100, 140}, 0},   // one row beyond the last
  };
  for (const Case& c : cases) {
    const int x0 = c.outline.x, y0 = c.outline.y;
    const int x1 = c.outline.x + c.outline.width, y1 = c.outline.y + c.outline.height;
    const ContourList contours = {rectangleOutline(x0, y0, x1, y1)};
    CornerList corners;
    const int result = fitQuadrilateral(contours, 0, corners, cv::Mat(c.image, CV_8UC1));
    EXPECT_EQ(result, c.result) << c.outline;
    const std::vector<cv::Point2f> expected = {cv::Point2f(x0, y0), cv::Point2f(x1, y0),
                                               cv::Point2f(x1, y1), cv::Point2f(x0, y1)};
    ASSERT_EQ(corners.size(), 4u) << c.outline;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(corners[i].x, expected[i].x, 1e-3) << c.outline << " corner " << i;
      EXPECT_NEAR(corners[i].y, expected[i].y, 1e-3) << c.outline << " corner " << i;
    }
  }
}

TEST(FitQuadrilateral, TiltedPolygonCornersAreFoundClosely) {
  const std::vector<cv::Point> quad = {{120, 60}, {500, 40}, {540, 440}, {90, 420}};
  cv::Mat mask = cv::Mat::zeros(480, 640, CV_8UC1);
  cv::fillConvexPoly(mask, quad, cv::Scalar(255));
  ContourList contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  ASSERT_EQ(contours.size(), 1u);
  CornerList corners;
  EXPECT_EQ(fitQuadrilateral(contours, 0, corners, mask), 1);
  ASSERT_EQ(corners.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_LT(cv::norm(corners[i] - cv::Point2f(quad[i])), 2.0)
        << "corner " << i << ": " << corners[i] << " for " << quad[i];
  }
}

// Outlines made of the lattice points on each side: every side's samples lie
// exactly on its line, so the L1 fit recovers the lines and the corners come
// back to within float rounding, however steep the sides.
TEST(FitQuadrilateral, LatticeOutlinesOfTiltedSidesGiveTheirCorners) {
  const std::vector<cv::Point> quads[] = {
      {{100, 100}, {500, 60}, {540, 460}, {60, 500}},  // slopes of 1/10 and 1/12
      {{100, 100}, {500, 0}, {600, 400}, {0, 500}},    // 1/4 and 1/6
  };
  for (const auto& quad : quads) {
    std::vector<cv::Point> outline;
    for (size_t i = 0; i < 4; ++i) {
      const cv::Point from = quad[i], to = quad[(i + 1) % 4];
      const cv::Point d = to - from;
      const int steps = std::gcd(std::abs(d.x), std::abs(d.y));
      for (int k = 0; k < steps; ++k) outline.push_back(from + d / steps * k);
    }
    const ContourList contours = {outline};
    CornerList corners;
    EXPECT_EQ(fitQuadrilateral(contours, 0, corners, cv::Mat(560, 640, CV_8UC1)), 1);
    ASSERT_EQ(corners.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(corners[i].x, quad[i].x, 1e-3) << quad[0] << " corner " << i;
      EXPECT_NEAR(corners[i].y, quad[i].y, 1e-3) << quad[0] << " corner " << i;
    }
  }
}

TEST(FitQuadrilateral, SideWithoutPointsFailsWithAnEmptyList) {
  // Obtuse triangle under a 1000 x 100 box: the apex lies between the
  // windows of the top samples (466.7 and 533.3), so the top list is empty.
  const ContourList contours = {{{0, 100}, {1000, 100}, {500, 0}}};
  std::vector<cv::Point2f> top, bottom, left, right;
  collectSidePoints(contours, 0, top, bottom, left, right);
  ASSERT_TRUE(top.empty());
  CornerList corners;
  EXPECT_EQ(fitQuadrilateral(contours, 0, corners, cv::Mat(1000, 1000, CV_8UC1)), 0);
  EXPECT_TRUE(corners.empty());
}

TEST(FitQuadrilateral, InfiniteSlopeFailsWithAnEmptyList) {
  // The apex (700, 400) is the only point of the left side (sample 6 of 16 on
  // a side of 1000): its fitted line is horizontal, so k = vx / vy is infinite.
  const ContourList contours = {{{1000, 0}, {1000, 1000}, {700, 400}}};
  std::vector<cv::Point2f> top, bottom, left, right;
  collectSidePoints(contours, 0, top, bottom, left, right);
  ASSERT_EQ(left.size(), 1u);
  CornerList corners;
  EXPECT_EQ(fitQuadrilateral(contours, 0, corners, cv::Mat(1000, 1000, CV_8UC1)), 0);
  EXPECT_TRUE(corners.empty());
}

TEST(FitQuadrilateral, TinyContoursNeverYieldNonFiniteCorners) {
  const ContourList cases[] = {
      {{{5, 5}}},
      {{{5, 5}, {6, 5}}},
      {{{5, 5}, {5, 6}}},
      {{{5, 5}, {6, 6}}},
      {{{5, 5}, {5, 5}, {5, 5}}},
      {{{0, 0}, {639, 0}}},
      {{{3, 3}, {4, 3}, {4, 4}, {3, 4}}},
  };
  for (const ContourList& contours : cases) {
    CornerList corners;
    const int result = fitQuadrilateral(contours, 0, corners, cv::Mat(480, 640, CV_8UC1));
    ASSERT_TRUE(corners.empty() || corners.size() == 4u);
    for (const cv::Point2f& p : corners) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y))
          << "contour " << cv::Mat(contours[0]).reshape(1) << " corner " << p;
    }
    if (corners.empty()) {
      EXPECT_EQ(result, 0);
    }
  }
}

}  // namespace
}  // namespace mirk
