#include "scanner/rectify.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/float_convert.h"

namespace mirk {

namespace {

// Focal length in pixels, the same for x and y whatever the image size.
constexpr double kFocalLength = 615.9490720989619;

cv::Mat_<double> homogeneous(const cv::Point2f& point) {
  return (cv::Mat_<double>(3, 1) << double{point.x}, double{point.y}, 1.0);
}

// g^T * (A^-1)^T * A^-1 * g, multiplied from left to right.
double quadraticForm(const cv::Mat& direction, const cv::Mat& inverse,
                     const cv::Mat& inverseTransposed) {
  const cv::Mat row = direction.t();
  const cv::Mat rowTimesInverseT = row * inverseTransposed;
  const cv::Mat rowTimesBoth = rowTimesInverseT * inverse;
  const cv::Mat form = rowTimesBoth * direction;
  return form.at<double>(0, 0);
}

}  // namespace

float pointDistance(const cv::Point2f& from, const cv::Point2f& to) {
  const float deltaX = to.x - from.x;
  const float deltaY = to.y - from.y;
  const float deltaYSquared = deltaY * deltaY;
  const float deltaXSquared = deltaX * deltaX;
  return std::sqrt(deltaYSquared + deltaXSquared);
}

double estimateAspectRatio(const cv::Point2f* corners, double width, double height) {
  const cv::Point2f& topLeft = corners[0];
  const cv::Point2f& topRight = corners[1];
  const cv::Point2f& bottomRight = corners[2];
  const cv::Point2f& bottomLeft = corners[3];
  // The bottom edge m1 -> m2 is the width, the left edge m1 -> m3 the height,
  // m4 the corner opposite m1.
  const cv::Mat_<double> m1 = homogeneous(bottomLeft);
  const cv::Mat_<double> m2 = homogeneous(bottomRight);
  const cv::Mat_<double> m3 = homogeneous(topLeft);
  const cv::Mat_<double> m4 = homogeneous(topRight);

  const cv::Mat m1CrossM4 = m1.cross(m4);
  const double k2 = m1CrossM4.dot(m3) / m2.cross(m4).dot(m3);
  const double k3 = m1CrossM4.dot(m2) / m3.cross(m4).dot(m2);
  const cv::Mat g2 = k2 * m2 - m1;
  const cv::Mat g3 = k3 * m3 - m1;

  const double principalX = width * 0.5;
  const double principalY = height * 0.5;
  const cv::Mat_<double> camera = (cv::Mat_<double>(3, 3) << kFocalLength, 0.0, principalX,
                                   0.0, kFocalLength, principalY, 0.0, 0.0, 1.0);
  const cv::Mat inverse = camera.inv(cv::DECOMP_LU);
  const cv::Mat inverseTransposed = inverse.t();

  const double numerator = quadraticForm(g2, inverse, inverseTransposed);
  const double denominator = quadraticForm(g3, inverse, inverseTransposed);
  // Element-wise division with a zero divisor giving 0 (TL on BL makes g3 zero).
  const double ratioSquared = (denominator == 0.0) ? 0.0 : numerator / denominator;
  return double{std::sqrt(narrowToFloat(ratioSquared))};
}

cv::Size rectifiedSize(int cols, int rows, float maxWidth, float maxHeight, float aspectRatio) {
  float width;
  float height;
  if (maxWidth / maxHeight >= aspectRatio) {  // false when either side is NaN
    width = maxWidth;
    height = maxWidth / aspectRatio;
  } else {
    width = maxHeight * aspectRatio;
    height = maxHeight;
  }
  const int wholeWidth = truncateToInt(width);
  const int wholeHeight = truncateToInt(height);

  // Shrink to fit; a positive side over a zero length gives infinity.
  float shrink = 1.0f;
  if (wholeWidth > cols || wholeHeight > rows) {
    const float rowShrink = static_cast<float>(rows) / static_cast<float>(wholeHeight);
    const float columnShrink = static_cast<float>(cols) / static_cast<float>(wholeWidth);
    shrink = (rowShrink < columnShrink) ? rowShrink : columnShrink;
  }
  return cv::Size(truncateToInt(static_cast<float>(wholeWidth) * shrink),
                  truncateToInt(static_cast<float>(wholeHeight) * shrink));
}

void rectifyDocument(const cv::Mat& image, const CornerList& corners, cv::Mat& result) {
  const int cols = image.cols;
  const int rows = image.rows;
  const float aspectRatio = static_cast<float>(
      estimateAspectRatio(corners.data(), static_cast<double>(cols), static_cast<double>(rows)));

  const cv::Point2f& topLeft = corners[0];
  const cv::Point2f& topRight = corners[1];
  const cv::Point2f& bottomRight = corners[2];
  const cv::Point2f& bottomLeft = corners[3];
  const float top = pointDistance(topLeft, topRight);
  const float bottom = pointDistance(bottomLeft, bottomRight);
  const float maxWidth = (top < bottom) ? bottom : top;  // a tie or NaN gives top
  const float left = pointDistance(topLeft, bottomLeft);
  const float right = pointDistance(topRight, bottomRight);
  const float maxHeight = (left < right) ? right : left;

  const cv::Size size = rectifiedSize(cols, rows, maxWidth, maxHeight, aspectRatio);
  const float outputWidth = static_cast<float>(size.width);
  const float outputHeight = static_cast<float>(size.height);

  // The far corners sit at the size itself, not one pixel inside it.
  const std::vector<cv::Point2f> target = {
      {0.0f, 0.0f},
      {outputWidth, 0.0f},
      {outputWidth, outputHeight},
      {0.0f, outputHeight},
  };
  result = cv::Mat::zeros(size, CV_8UC3);
  const cv::Mat transform = cv::getPerspectiveTransform(corners, target);
  // A zero-area destination makes the warp use the image's own size.
  cv::warpPerspective(image, result, transform, result.size(), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar());
}

}  // namespace mirk
