#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace mirk {

// Four corners in the order top-left, top-right, bottom-right, bottom-left.
using CornerList = std::vector<cv::Point2f>;

// True when `point` lies outside the closed rectangle lower..upper. The
// tests are strict, so the border counts as inside, and so does a NaN
// coordinate.
bool isOutside(const cv::Point2f& point, const cv::Point2f& lower, const cv::Point2f& upper);

// Intersection of the line through firstA, firstB with the line through
// secondA, secondB, or (-1, -1) when the determinant is exactly 0 (parallel
// lines, or two equal points on one line).
void intersectLines(const cv::Point2f& firstA, const cv::Point2f& firstB,
                    const cv::Point2f& secondA, const cv::Point2f& secondB, cv::Point2f& result);

}  // namespace mirk
