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

bool isFinite(const cv::Point2f& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A side line (vx, vy, x0, y0) as its crossings with x = 0 and x = W1.
void horizontalBorderPoints(const cv::Vec4f& line, float w1, cv::Point2f& first,
                            cv::Point2f& second) {
  const float vx = line[0], vy = line[1], x0 = line[2], y0 = line[3];
  const float k = vy / vx;
  first = cv::Point2f(0.0f, y0 + k * (0.0f - x0));
  second = cv::Point2f(w1, y0 + k * (w1 - x0));
}

// A side line (vx, vy, x0, y0) as its crossings with y = 0 and y = H1.
void verticalBorderPoints(const cv::Vec4f& line, float h1, cv::Point2f& first,
                          cv::Point2f& second) {
  const float vx = line[0], vy = line[1], x0 = line[2], y0 = line[3];
  const float k = vx / vy;
  first = cv::Point2f(x0 + k * (0.0f - y0), 0.0f);
  second = cv::Point2f(x0 + k * (h1 - y0), h1);
}

cv::Vec4f fitSideLine(const std::vector<cv::Point2f>& points) {
  cv::Vec4f line;
  cv::fitLine(points, line, cv::DIST_L1, 0.0, kFitAccuracy, kFitAccuracy);
  return line;
}

}  // namespace

cv::Point2f lerpPoint(const cv::Point2f& a, const cv::Point2f& b, float t) {
  const float u = 1.0f - t;
  return cv::Point2f(u * a.x + t * b.x, u * a.y + t * b.y);
}

void orderCorners(std::vector<cv::Point2f>& points) {
  CV_Assert(points.size() == 4);
  // Leftmost, then second leftmost; a later index wins only on a strictly
  // smaller x.
  int i1 = 0;
  float minX = 1e12f;
  for (int i = 0; i < 4; ++i) {
    if (points[i].x < minX) {
      minX = points[i].x;
      i1 = i;
    }
  }
  int i2 = 1;
  minX = 1e12f;
  for (int i = 0; i < 4; ++i) {
    if (i != i1 && points[i].x < minX) {
      minX = points[i].x;
      i2 = i;
    }
  }
  int j = 0;
  while (j < 4 && (j == i1 || j == i2)) ++j;
  if (j == 4) j = 0;
  int k = 3;
  while (k >= 0 && (k == i1 || k == i2 || k == j)) --k;
  if (k < 0) k = 1;

  const cv::Point2f tl = points[i1].y < points[i2].y ? points[i1] : points[i2];
  const cv::Point2f bl = points[i1].y < points[i2].y ? points[i2] : points[i1];
  const cv::Point2f tr = points[j].y < points[k].y ? points[j] : points[k];
  const cv::Point2f br = points[j].y < points[k].y ? points[k] : points[j];
  points.clear();
  points.push_back(tl);
  points.push_back(tr);
  points.push_back(br);
  points.push_back(bl);
}

void walkSide(const ContourList& contours, int index, const std::vector<cv::Point2f>& box,
              int mode, std::vector<cv::Point2f>& side) {
  // Box indices of the walked side P1 -> P2 and of the opposite side P3 -> P4.
  static constexpr int kEnds[4][4] = {
      {0, 1, 3, 2},  // top: TL -> TR, toward BL -> BR
      {1, 2, 0, 3},  // right: TR -> BR, toward TL -> BL
      {3, 2, 0, 1},  // bottom: BL -> BR, toward TL -> TR
      {0, 3, 1, 2},  // left: TL -> BL, toward TR -> BR
  };
  CV_Assert(mode >= 0 && mode < 4 && box.size() == 4);
  const std::vector<cv::Point>& contour = contours[static_cast<size_t>(index)];
  const cv::Point2f& p1 = box[kEnds[mode][0]];
  const cv::Point2f& p2 = box[kEnds[mode][1]];
  const cv::Point2f& p3 = box[kEnds[mode][2]];
  const cv::Point2f& p4 = box[kEnds[mode][3]];
  const bool watchesY = mode == kSideTop || mode == kSideBottom;

  for (int i = 0; i < 16; ++i) {
    const float t = static_cast<float>(i) * kSampleFactor;
    const cv::Point2f a = lerpPoint(p1, p2, t);
    const cv::Point2f b = lerpPoint(p3, p4, t);
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dy * dy + dx * dx);  // (a - b)^2 == (b - a)^2 exactly
    const float step = kStepLength / std::fabs(length);
    const cv::Point2f limit(a.x + dx * kWalkReach, a.y + dy * kWalkReach);

    const int positions = walkPositionBound(length);
    cv::Point2f g = a;
    for (int position = 0; position < positions; ++position) {
      const float loX = g.x - kWindowHalf, hiX = g.x + kWindowHalf;
      const float loY = g.y - kWindowHalf, hiY = g.y + kWindowHalf;
      int found = 0;
      for (const cv::Point& q : contour) {
        const float qx = static_cast<float>(q.x), qy = static_cast<float>(q.y);
        if (loX <= qx && qx <= hiX && loY <= qy && qy <= hiY) {
          side.emplace_back(qx, qy);
          ++found;
        }
      }
      const float watchedBefore = watchesY ? g.y : g.x;
      g.x = g.x + step * dx;
      g.y = g.y + step * dy;
      if (found > 0) break;
      bool passed = false;
      switch (mode) {
        case kSideTop: passed = g.y > limit.y; break;
        case kSideRight: passed = g.x < limit.x; break;
        case kSideBottom: passed = g.y < limit.y; break;
        default: passed = g.x > limit.x; break;
      }
      if (passed) break;
      // A zero-length segment gives NaN positions, a sideways one (or a
      // step lost to rounding) never reaches its limit.
      const float watchedAfter = watchesY ? g.y : g.x;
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

  const float w1 = static_cast<float>(image.cols - 1);
  const float h1 = static_cast<float>(image.rows - 1);
  cv::Point2f top1, top2, bottom1, bottom2, left1, left2, right1, right2;
  horizontalBorderPoints(topLine, w1, top1, top2);
  horizontalBorderPoints(bottomLine, w1, bottom1, bottom2);
  verticalBorderPoints(leftLine, h1, left1, left2);
  verticalBorderPoints(rightLine, h1, right1, right2);
  // A degenerate line (vertical top, horizontal left, ...) has an infinite
  // slope; its border points and corners would be infinite or NaN.
  for (const cv::Point2f& p : {top1, top2, bottom1, bottom2, left1, left2, right1, right2}) {
    if (!isFinite(p)) return 0;
  }

  cv::Point2f tl, tr, br, bl;
  intersectLines(left1, left2, top1, top2, tl);
  intersectLines(top1, top2, right1, right2, tr);
  intersectLines(right1, right2, bottom1, bottom2, br);
  intersectLines(bottom1, bottom2, left1, left2, bl);
  if (!isFinite(tl) || !isFinite(tr) || !isFinite(br) || !isFinite(bl)) return 0;
  corners.push_back(tl);
  corners.push_back(tr);
  corners.push_back(br);
  corners.push_back(bl);

  const cv::Point2f lo(0.0f, 0.0f), hi(w1, h1);
  int result = 1;
  for (const cv::Point2f& corner : corners) {
    if (isOutside(corner, lo, hi)) result = 0;
  }
  return result;
}

}  // namespace mirk
