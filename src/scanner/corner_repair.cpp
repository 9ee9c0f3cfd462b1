#include "scanner/corner_repair.h"

#include <array>
#include <climits>
#include <cmath>

#include "common/float_convert.h"

namespace mirk {

namespace {

// Float to int, nearest with ties to even; NaN gives 0, values beyond the
// int range the nearest limit.
int roundToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT_MAX;
  if (v < -2147483648.0f) return INT_MIN;
  return static_cast<int>(std::nearbyint(v));  // default rounding: ties to even
}

float roundedCoordinate(float v) { return static_cast<float>(roundToInt(v)); }

// floor through a saturated int: truncate, then step down when the
// truncation went up (never below INT_MIN).
float flooredCoordinate(float v) {
  int i = truncateToInt(v);
  if (static_cast<float>(i) > v && i != INT_MIN) --i;
  return static_cast<float>(i);
}

struct Segment {
  cv::Point2f first, second;
};

// Where the side line a-b meets `border`, or (-1, -1) when parallel.
cv::Point2f borderPoint(const cv::Point2f& a, const cv::Point2f& b, const Segment& border) {
  cv::Point2f p;
  intersectLines(a, b, border.first, border.second, p);
  return p;
}

}  // namespace

int repairCorners(CornerList& corners, const cv::Mat& image) {
  CV_Assert(corners.size() == 4);
  const float w1 = static_cast<float>(image.cols - 1);
  const float h1 = static_cast<float>(image.rows - 1);
  const cv::Point2f lo(0.0f, 0.0f), hi(w1, h1);
  const Segment top{{0.0f, 0.0f}, {w1, 0.0f}};
  const Segment left{{0.0f, 0.0f}, {0.0f, h1}};
  const Segment right{{w1, 0.0f}, {w1, h1}};
  const Segment bottom{{0.0f, h1}, {w1, h1}};

  enum { TL, TR, BR, BL };
  // Per corner: side line 1 (two corner indices) with its first and fallback
  // border, then side line 2 likewise.
  struct Rule {
    int side1a, side1b;
    const Segment *first1, *fallback1;
    int side2a, side2b;
    const Segment *first2, *fallback2;
  };
  const std::array<Rule, 4> rules = {{
      {TL, BL, &top, &left, TL, TR, &left, &top},
      {TL, TR, &right, &top, TR, BR, &top, &right},
      {TR, BR, &bottom, &right, BL, BR, &right, &bottom},
      {BL, BR, &left, &bottom, TL, BL, &bottom, &left},
  }};

  const CornerList input = corners;
  CornerList repaired = corners;
  for (int c = 0; c < 4; ++c) {
    if (!isOutside(input[c], lo, hi)) continue;
    const Rule& rule = rules[static_cast<size_t>(c)];
    const cv::Point2f& a1 = input[rule.side1a];
    const cv::Point2f& b1 = input[rule.side1b];
    const cv::Point2f& a2 = input[rule.side2a];
    const cv::Point2f& b2 = input[rule.side2b];
    cv::Point2f p = borderPoint(a1, b1, *rule.first1);
    if (isOutside(p, lo, hi)) p = borderPoint(a1, b1, *rule.fallback1);
    cv::Point2f q = borderPoint(a2, b2, *rule.first2);
    if (isOutside(q, lo, hi)) q = borderPoint(a2, b2, *rule.fallback2);
    p = cv::Point2f(roundedCoordinate(p.x), roundedCoordinate(p.y));
    q = cv::Point2f(roundedCoordinate(q.x), roundedCoordinate(q.y));
    if (isOutside(p, lo, hi) || isOutside(q, lo, hi)) continue;
    // The difference in float, the product and the sum in double.
    const float dx = q.x - p.x, dy = q.y - p.y;
    repaired[c] = cv::Point2f(static_cast<float>(static_cast<double>(p.x) + dx * 0.5),
                              static_cast<float>(static_cast<double>(p.y) + dy * 0.5));
  }

  corners = repaired;
  int result = 1;
  for (cv::Point2f& corner : corners) {
    if (!isOutside(corner, lo, hi)) continue;
    corner = cv::Point2f(flooredCoordinate(corner.x), flooredCoordinate(corner.y));
    if (isOutside(corner, lo, hi)) result = 0;
  }
  return result;
}

}  // namespace mirk
