#include "scanner/rectify.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/float_convert.h"

namespace mirk {

namespace {

// Focal length in pixels, the same for x and y whatever the image size.
constexpr double kFocalLength = 615.9490720989619;

cv::Mat_<double> homogeneous(const cv::Point2f& p) {
  return (cv::Mat_<double>(3, 1) << double{p.x}, double{p.y}, 1.0);
}

// g^T * (A^-1)^T * A^-1 * g, multiplied from left to right.
double quadraticForm(const cv::Mat& g, const cv::Mat& inverse, const cv::Mat& inverseT) {
  const cv::Mat gT = g.t();
  const cv::Mat p1 = gT * inverseT;
  const cv::Mat p2 = p1 * inverse;
  const cv::Mat p3 = p2 * g;
  return p3.at<double>(0, 0);
}

}  // namespace

float pointDistance(const cv::Point2f& a, const cv::Point2f& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dy2 = dy * dy;
  const float dx2 = dx * dx;
  return std::sqrt(dy2 + dx2);
}

double estimateAspectRatio(const cv::Point2f* corners, double width, double height) {
  const cv::Point2f& tl = corners[0];
  const cv::Point2f& tr = corners[1];
  const cv::Point2f& br = corners[2];
  const cv::Point2f& bl = corners[3];
  // The bottom edge m1 -> m2 is the width, the left edge m1 -> m3 the height.
  const cv::Mat_<double> m1 = homogeneous(bl);
  const cv::Mat_<double> m2 = homogeneous(br);
  const cv::Mat_<double> m3 = homogeneous(tl);
  const cv::Mat_<double> m4 = homogeneous(tr);

  const cv::Mat m14 = m1.cross(m4);
  const double k2 = m14.dot(m3) / m2.cross(m4).dot(m3);
  const double k3 = m14.dot(m2) / m3.cross(m4).dot(m2);
  const cv::Mat g2 = k2 * m2 - m1;
  const cv::Mat g3 = k3 * m3 - m1;

  const double cx = width * 0.5;
  const double cy = height * 0.5;
  const cv::Mat_<double> camera =
      (cv::Mat_<double>(3, 3) << kFocalLength, 0.0, cx, 0.0, kFocalLength, cy, 0.0, 0.0, 1.0);
  const cv::Mat inverse = camera.inv(cv::DECOMP_LU);
  const cv::Mat inverseT = inverse.t();

  const double numerator = quadraticForm(g2, inverse, inverseT);
  const double denominator = quadraticForm(g3, inverse, inverseT);
  // Element-wise division with a zero divisor giving 0 (TL on BL makes g3 zero).
  const double q = (denominator == 0.0) ? 0.0 : numerator / denominator;
  return double{std::sqrt(narrowToFloat(q))};
}

cv::Size rectifiedSize(int cols, int rows, float wMax, float hMax, float r) {
  float w;
  float h;
  if (wMax / hMax >= r) {  // false when either side is NaN
    w = wMax;
    h = wMax / r;
  } else {
    w = hMax * r;
    h = hMax;
  }
  const int wi = truncateToInt(w);
  const int hi = truncateToInt(h);

  // Shrink to fit; a positive side over a zero length gives infinity.
  float k = 1.0f;
  if (wi > cols || hi > rows) {
    const float a = static_cast<float>(rows) / static_cast<float>(hi);
    const float b = static_cast<float>(cols) / static_cast<float>(wi);
    k = (a < b) ? a : b;
  }
  return cv::Size(truncateToInt(static_cast<float>(wi) * k),
                  truncateToInt(static_cast<float>(hi) * k));
}

void rectifyDocument(const cv::Mat& image, const CornerList& corners, cv::Mat& result) {
  const int cols = image.cols;
  const int rows = image.rows;
  const float r = static_cast<float>(
      estimateAspectRatio(corners.data(), static_cast<double>(cols), static_cast<double>(rows)));

  const cv::Point2f& tl = corners[0];
  const cv::Point2f& tr = corners[1];
  const cv::Point2f& br = corners[2];
  const cv::Point2f& bl = corners[3];
  const float top = pointDistance(tl, tr);
  const float bottom = pointDistance(bl, br);
  const float wMax = (top < bottom) ? bottom : top;  // a tie or NaN gives top
  const float left = pointDistance(tl, bl);
  const float right = pointDistance(tr, br);
  const float hMax = (left < right) ? right : left;

  const cv::Size size = rectifiedSize(cols, rows, wMax, hMax, r);
  const int d = size.width;
  const int e = size.height;

  const std::vector<cv::Point2f> target = {
      {0.0f, 0.0f},
      {static_cast<float>(d), 0.0f},
      {static_cast<float>(d), static_cast<float>(e)},
      {0.0f, static_cast<float>(e)},
  };
  result = cv::Mat::zeros(cv::Size(d, e), CV_8UC3);
  const cv::Mat transform = cv::getPerspectiveTransform(corners, target);
  // A zero-area destination makes the warp use the image's own size.
  cv::warpPerspective(image, result, transform, result.size(), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar());
}

}  // namespace mirk
