/*
 * Maps between fractions of a posed rectangle and image positions with a pair of 3x3 homographies.
 * The constructor builds the forward matrix from pose and camera and inverts it; the queries
 * multiply by one of the two and divide by the third component.
 */
#include "support/pinhole_view.h"

#include <cmath>

namespace mirk::test {

namespace {

double radians(double degrees) { return degrees * CV_PI / 180.0; }

cv::Point2d dehomogenise(const cv::Vec3d& p) { return {p[0] / p[2], p[1] / p[2]}; }

}  // namespace

PinholeView::PinholeView(const RectanglePose& pose, cv::Size image) {
  const double a = radians(pose.pitchDegrees);
  const double b = radians(pose.yawDegrees);
  const double g = radians(pose.rollDegrees);
  const cv::Matx33d aboutX(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
  const cv::Matx33d aboutY(std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b));
  const cv::Matx33d aboutZ(std::cos(g), -std::sin(g), 0, std::sin(g), std::cos(g), 0, 0, 0, 1);
  // The rightmost factor acts first, so the turns are about x, then y, then z; another order gives
  // another pose.
  const cv::Matx33d rotation = aboutZ * aboutY * aboutX;

  // Rectangle point (u, v) in the camera frame: origin + u * across + v * down.
  const cv::Vec3d across = rotation * cv::Vec3d(pose.width, 0, 0);
  const cv::Vec3d down = rotation * cv::Vec3d(0, pose.height, 0);
  // Unrotated, width 2, height 1 and centre (0, 0, 4) give origin (-1, -0.5, 4), so the top-left
  // corner lands at x = cols / 2 - f / 4.
  const cv::Vec3d origin = pose.centre - 0.5 * across - 0.5 * down;
  const cv::Matx33d placement(across[0], down[0], origin[0],  //
                              across[1], down[1], origin[1],  //
                              across[2], down[2], origin[2]);
  const double f = kScannerFocalLength;
  const cv::Matx33d camera(f, 0, image.width * 0.5, 0, f, image.height * 0.5, 0, 0, 1);
  toImage_ = camera * placement;
  // Invertible only while the rectangle's plane misses the camera centre and neither side is zero.
  toRectangle_ = toImage_.inv();
}

cv::Point2d PinholeView::project(double u, double v) const {
  return dehomogenise(toImage_ * cv::Vec3d(u, v, 1));
}

cv::Point2d PinholeView::unproject(const cv::Point2d& position) const {
  return dehomogenise(toRectangle_ * cv::Vec3d(position.x, position.y, 1));
}

std::array<cv::Point2d, 4> PinholeView::corners() const {
  return {project(0, 0), project(1, 0), project(1, 1), project(0, 1)};
}

}  // namespace mirk::test
