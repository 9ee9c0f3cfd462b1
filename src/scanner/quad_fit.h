#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "scanner/geometry.h"

namespace mirk {

// Contours as cv::findContours gives them; the fit takes one by its index.
using ContourList = std::vector<std::vector<cv::Point>>;

// Modes of walkSide: which side of the ordered box is walked.
enum SideMode : int { kSideTop = 0, kSideRight = 1, kSideBottom = 2, kSideLeft = 3 };

// Upper bound on the positions one walk examines, whatever its length.
constexpr int kMaxWalkPositions = 4096;

// (1 - t) * from + t * to, each product rounded before the sum: exact at
// t = 0 and t = 1.
cv::Point2f lerpPoint(const cv::Point2f& from, const cv::Point2f& to, float t);

// Rewrites four points as TL, TR, BR, BL: the two leftmost points (first of
// equal x wins) give TL (the upper one; on equal y the second leftmost) and
// BL, the other two TR and BR the same way.
void orderCorners(std::vector<cv::Point2f>& points);

// Walks 16 samples of one side of the ordered box (TL, TR, BR, BL) toward the
// opposite side in 10-pixel steps, up to 40 % of the way, and appends the
// points of contours[index] in the first non-empty 21 x 21 window of each
// walk to `side`. A walk also ends when its watched coordinate does not move
// (a zero-length or a sideways segment), and it never examines more than
// walkPositionBound(length) positions.
void walkSide(const ContourList& contours, int index, const std::vector<cv::Point2f>& box,
              int mode, std::vector<cv::Point2f>& side);

// Positions a walk over a segment of `length` pixels may examine. Walking 40 %
// of the length in steps of 10 takes floor(0.04 * length) + 1 positions; a
// rounded step moves the position by at least half its exact length, so twice
// that (plus the strict limit test) covers every walk that ends by its limit.
int walkPositionBound(float length);

// Orders the minimum-area box of contours[index] and walks its four sides.
void collectSidePoints(const ContourList& contours, int index, std::vector<cv::Point2f>& top,
                       std::vector<cv::Point2f>& bottom, std::vector<cv::Point2f>& left,
                       std::vector<cv::Point2f>& right);

// Fits an L1 line to each side's points of contours[index] and appends the
// four intersections TL, TR, BR, BL to `corners`. Returns 1 when every corner
// in the list lies inside image's 0..cols-1 x 0..rows-1 (only the size is
// read), else 0 with the corners kept. Appends nothing and returns 0 when a
// side collects no point or a side line or corner is not finite.
int fitQuadrilateral(const ContourList& contours, int index, CornerList& corners,
                     const cv::Mat& image);

}  // namespace mirk
