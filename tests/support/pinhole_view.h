#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace mirk::test {

// The scanner's camera: this focal length in pixels for x and y alike, the
// principal point at (cols / 2, rows / 2).
constexpr double kScannerFocalLength = 615.9490720989619;

// A flat width x height rectangle in the camera frame (x right, y down, z
// forward, lengths in any unit): turned about x (pitch), then about y (yaw),
// then about z (roll), in degrees, with its centre at `centre`.
struct RectanglePose {
  double width, height;
  double pitchDegrees, yawDegrees, rollDegrees;
  cv::Vec3d centre;
};

// The rectangle of a pose as the scanner's camera sees it in an image of the
// given size. Rectangle points are given as fractions (u, v) of its width and
// height from its top-left corner.
class PinholeView {
 public:
  PinholeView(const RectanglePose& pose, cv::Size image);

  // The image position of the rectangle point (u, v).
  cv::Point2d project(double u, double v) const;

  // The rectangle point (u, v) seen at an image position.
  cv::Point2d unproject(const cv::Point2d& position) const;

  // The images of the rectangle's corners TL, TR, BR, BL.
  std::array<cv::Point2d, 4> corners() const;

 private:
  cv::Matx33d toImage_;  // (u, v, 1) to homogeneous image coordinates
  cv::Matx33d toRectangle_;
};

}  // namespace mirk::test
