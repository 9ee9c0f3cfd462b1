// Point and line helpers of the corner search, in single precision with
// every operation rounded by itself.
#include "scanner/geometry.h"

namespace mirk {

bool isOutside(const cv::Point2f& point, const cv::Point2f& lower, const cv::Point2f& upper) {
  return point.x < lower.x || point.y < lower.y || point.x > upper.x || point.y > upper.y;
}

void intersectLines(const cv::Point2f& firstA, const cv::Point2f& firstB,
                    const cv::Point2f& secondA, const cv::Point2f& secondB, cv::Point2f& result) {
  const float firstDx = firstA.x - firstB.x, firstDy = firstA.y - firstB.y;
  const float secondDx = secondA.x - secondB.x, secondDy = secondA.y - secondB.y;
  const float determinant = firstDx * secondDy - firstDy * secondDx;
  if (determinant == 0.0f) {
    result = cv::Point2f(-1.0f, -1.0f);
    return;
  }
  // Cross products of each line's two points.
  const float firstCross = firstA.x * firstB.y - firstA.y * firstB.x;
  const float secondCross = secondA.x * secondB.y - secondA.y * secondB.x;
  result.x = (firstCross * secondDx - firstDx * secondCross) / determinant;
  result.y = (firstCross * secondDy - firstDy * secondCross) / determinant;
}

}  // namespace mirk
