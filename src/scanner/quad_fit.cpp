// Quadrilateral fit: side samples of the contour's minimum-area box, one
// robust line per side, corners from neighbouring lines. Single precision,
// every operation rounded by itself (the build disables contraction).
#include "scanner/quad_fit.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace mirk {

namespace {

constexpr float kSampleFactor = 0.06666667f;  // nearest float to 1/15: t_15 == 1
constexpr float kWalkReach = 0.4f;            // a walk covers 40 % of the segment
constexpr float kWindowHalf = 10.0f;          // window of +-10 pixels around a position
constexpr float kStepLength = 10.0f;          // pixels per step toward the opposite side
constexpr double kFitAccuracy = 0.01f;        // reps and aeps: the float 0.01 widened

bool isFinite(const cv::Point2f& point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

// A side line (vx, vy, x0, y0) as its crossings with x = 0 and x = lastColumn.
void horizontalBorderPoints(const cv::Vec4f& line, float lastColumn, cv::Point2f& atLeft,
                            cv::Point2f& atRight) {
  const float directionX = line[0], directionY = line[1];
  const float throughX = line[2], throughY = line[3];
  const float slope = directionY / directionX;
  atLeft = cv::Point2f(0.0f, throughY + slope * (0.0f - throughX));
  atRight = cv::Point2f(lastColumn, throughY + slope * (lastColumn - throughX));
}

// A side line (vx, vy, x0, y0) as its crossings with y = 0 and y = lastRow.
void verticalBorderPoints(const cv::Vec4f& line, float lastRow, cv::Point2f& atTop,
                          cv::Point2f& atBottom) {
  const float directionX = line[0], directionY = line[1];
  const float throughX = line[2], throughY = line[3];
  const float slope = directionX / directionY;
  atTop = cv::Point2f(throughX + slope * (0.0f - throughY), 0.0f);
  atBottom = cv::Point2f(throughX + slope * (lastRow - throughY), lastRow);
}

cv::Vec4f fitSideLine(const std::vector<cv::Point2f>& points) {
  cv::Vec4f line;
  cv::fitLine(points, line, cv::DIST_L1, 0.0, kFitAccuracy, kFitAccuracy);
  return line;
}

}  // namespace

cv::Point2f lerpPoint(const cv::Point2f& from, const cv::Point2f& to, float t) {
  const float fromWeight = 1.0f - t;
  return cv::Point2f(fromWeight * from.x + t * to.x, fromWeight * from.y + t * to.y);
}

void orderCorners(std::vector<cv::Point2f>& points) {
  CV_Assert(points.size() == 4);
  // Leftmost, then second leftmost; a later index wins only on a strictly
  // smaller x.
  int leftmost = 0;
  float smallestX = 1e12f;
  for (int i = 0; i < 4; ++i) {
    if (points[i].x < smallestX) {
      smallestX = points[i].x;
      leftmost = i;
    }
  }
  int secondLeftmost = 1;
  smallestX = 1e12f;
  for (int i = 0; i < 4; ++i) {
    if (i != leftmost && points[i].x < smallestX) {
      smallestX = points[i].x;
      secondLeftmost = i;
    }
  }
  // The other two: the lowest remaining index, then the highest.
  int firstRight = 0;
  while (firstRight < 4 && (firstRight == leftmost || firstRight == secondLeftmost)) {
    ++firstRight;
  }
  if (firstRight == 4) firstRight = 0;
  int secondRight = 3;
  while (secondRight >= 0 &&
         (secondRight == leftmost || secondRight == secondLeftmost || secondRight == firstRight)) {
    --secondRight;
  }
  if (secondRight < 0) secondRight = 1;

  const cv::Point2f& left1 = points[leftmost];
  const cv::Point2f& left2 = points[secondLeftmost];
  const cv::Point2f& right1 = points[firstRight];
  const cv::Point2f& right2 = points[secondRight];
  const cv::Point2f topLeft = left1.y < left2.y ? left1 : left2;
  const cv::Point2f bottomLeft = left1.y < left2.y ? left2 : left1;
  const cv::Point2f topRight = right1.y < right2.y ? right1 : right2;
  const cv::Point2f bottomRight = right1.y < right2.y ? right2 : right1;
  points.clear();
  points.push_back(topLeft);
  points.push_back(topRight);
  points.push_back(bottomRight);
  points.push_back(bottomLeft);
}

void walkSide(const ContourList& contours, int index, const std::vector<cv::Point2f>& box,
              int mode, std::vector<cv::Point2f>& side) {
  // Box indices of the walked side and of the opposite side, start to end.
  static constexpr int kEnds[4][4] = {
      {0, 1, 3, 2},  // top: TL -> TR, toward BL -> BR
      {1, 2, 0, 3},  // right: TR -> BR, toward TL -> BL
      {3, 2, 0, 1},  // bottom: BL -> BR, toward TL -> TR
      {0, 3, 1, 2},  // left: TL -> BL, toward TR -> BR
  };
  CV_Assert(mode >= 0 && mode < 4 && box.size() == 4);
  const std::vector<cv::Point>& contour = contours[static_cast<size_t>(index)];
  const cv::Point2f& sideStart = box[kEnds[mode][0]];
  const cv::Point2f& sideEnd = box[kEnds[mode][1]];
  const cv::Point2f& oppositeStart = box[kEnds[mode][2]];
  const cv::Point2f& oppositeEnd = box[kEnds[mode][3]];
  const bool watchesY = mode == kSideTop || mode == kSideBottom;

  for (int sample = 0; sample < 16; ++sample) {
    const float t = static_cast<float>(sample) * kSampleFactor;
    const cv::Point2f start = lerpPoint(sideStart, sideEnd, t);
    const cv::Point2f target = lerpPoint(oppositeStart, oppositeEnd, t);
    const float towardX = target.x - start.x, towardY = target.y - start.y;
    // (start - target)^2 == (target - start)^2 exactly.
    const float length = std::sqrt(towardY * towardY + towardX * towardX);
    const float step = kStepLength / std::fabs(length);
    const cv::Point2f limit(start.x + towardX * kWalkReach, start.y + towardY * kWalkReach);

    const int positions = walkPositionBound(length);
    cv::Point2f position = start;
    for (int examined = 0; examined < positions; ++examined) {
      const float windowLeft = position.x - kWindowHalf, windowRight = position.x + kWindowHalf;
      const float windowTop = position.y - kWindowHalf, windowBottom = position.y + kWindowHalf;
      int found = 0;
      for (const cv::Point& contourPoint : contour) {
        const float x = static_cast<float>(contourPoint.x);
        const float y = static_cast<float>(contourPoint.y);
        if (windowLeft <= x && x <= windowRight && windowTop <= y && y <= windowBottom) {
          side.emplace_back(x, y);
          ++found;
        }
      }
      const float watchedBefore = watchesY ? position.y : position.x;
      position.x = position.x + step * towardX;
      position.y = position.y + step * towardY;
      if (found > 0) break;
      bool passed = false;
      switch (mode) {
        case kSideTop: passed = position.y > limit.y; break;
        case kSideRight: passed = position.x < limit.x; break;
        case kSideBottom: passed = position.y < limit.y; break;
        default: passed = position.x > limit.x; break;
      }
      if (passed) break;
      // A zero-length segment gives NaN positions, a sideways one (or a
      // step lost to rounding) never reaches its limit.
      const float watchedAfter = watchesY ? position.y : position.x;
      if (watchedAfter == watchedBefore || std::isnan(watchedAfter)) break;
    }
  }
}

int walkPositionBound(float length) {
  const double bound = 0.08 * static_cast<double>(length) + 3.0;
  // NaN and infinite lengths take the fixed bound; their walks stop at once.
  if (!(bound < kMaxWalkPositions)) return kMaxWalkPositions;
  return static_cast<int>(bound);
}

void collectSidePoints(const ContourList& contours, int index, std::vector<cv::Point2f>& top,
                       std::vector<cv::Point2f>& bottom, std::vector<cv::Point2f>& left,
                       std::vector<cv::Point2f>& right) {
  const cv::RotatedRect rect = cv::minAreaRect(contours[static_cast<size_t>(index)]);
  cv::Point2f vertices[4];
  rect.points(vertices);
  std::vector<cv::Point2f> box(vertices, vertices + 4);
  orderCorners(box);
  walkSide(contours, index, box, kSideTop, top);
  walkSide(contours, index, box, kSideRight, right);
  walkSide(contours, index, box, kSideBottom, bottom);
  walkSide(contours, index, box, kSideLeft, left);
}

int fitQuadrilateral(const ContourList& contours, int index, CornerList& corners,
                     const cv::Mat& image) {
  std::vector<cv::Point2f> top, bottom, left, right;
  collectSidePoints(contours, index, top, bottom, left, right);
  // cv::fitLine rejects an empty set, and the error policy would end the
  // process: a side without points fails the attempt instead.
  if (top.empty() || bottom.empty() || left.empty() || right.empty()) return 0;

  const cv::Vec4f topLine = fitSideLine(top);
  const cv::Vec4f bottomLine = fitSideLine(bottom);
  const cv::Vec4f leftLine = fitSideLine(left);
  const cv::Vec4f rightLine = fitSideLine(right);

  const float lastColumn = static_cast<float>(image.cols - 1);
  const float lastRow = static_cast<float>(image.rows - 1);
  cv::Point2f topAtLeft, topAtRight, bottomAtLeft, bottomAtRight;
  cv::Point2f leftAtTop, leftAtBottom, rightAtTop, rightAtBottom;
  horizontalBorderPoints(topLine, lastColumn, topAtLeft, topAtRight);
  horizontalBorderPoints(bottomLine, lastColumn, bottomAtLeft, bottomAtRight);
  verticalBorderPoints(leftLine, lastRow, leftAtTop, leftAtBottom);
  verticalBorderPoints(rightLine, lastRow, rightAtTop, rightAtBottom);
  // A degenerate line (vertical top, horizontal left, ...) has an infinite
  // slope; its border points and corners would be infinite or NaN.
  for (const cv::Point2f& point : {topAtLeft, topAtRight, bottomAtLeft, bottomAtRight, leftAtTop,
                                   leftAtBottom, rightAtTop, rightAtBottom}) {
    if (!isFinite(point)) return 0;
  }

  cv::Point2f topLeft, topRight, bottomRight, bottomLeft;
  intersectLines(leftAtTop, leftAtBottom, topAtLeft, topAtRight, topLeft);
  intersectLines(topAtLeft, topAtRight, rightAtTop, rightAtBottom, topRight);
  intersectLines(rightAtTop, rightAtBottom, bottomAtLeft, bottomAtRight, bottomRight);
  intersectLines(bottomAtLeft, bottomAtRight, leftAtTop, leftAtBottom, bottomLeft);
  if (!isFinite(topLeft) || !isFinite(topRight) || !isFinite(bottomRight) ||
      !isFinite(bottomLeft)) {
    return 0;
  }
  corners.push_back(topLeft);
  corners.push_back(topRight);
  corners.push_back(bottomRight);
  corners.push_back(bottomLeft);

  const cv::Point2f lower(0.0f, 0.0f), upper(lastColumn, lastRow);
  int result = 1;
  for (const cv::Point2f& corner : corners) {
    if (isOutside(corner, lower, upper)) result = 0;
  }
  return result;
}

}  // namespace mirk
