#pragma once

#include <opencv2/core.hpp>

#include "scanner/geometry.h"

namespace mirk {

// Euclidean distance in single precision: sqrtf(dy*dy + dx*dx).
float pointDistance(const cv::Point2f& from, const cv::Point2f& to);

// Width-to-height ratio of the rectangle seen as the quadrilateral
// corners[0..3] = TL, TR, BR, BL in an image of width x height pixels, for a
// pinhole camera of fixed focal length centred on the image. The double it
// returns holds a float value.
double estimateAspectRatio(const cv::Point2f* corners, double width, double height);

// Output size for a cols x rows image from the longer horizontal edge
// maxWidth, the longer vertical edge maxHeight and the width-to-height ratio,
// shrunk to fit inside the image.
cv::Size rectifiedSize(int cols, int rows, float maxWidth, float maxHeight, float aspectRatio);

// Warps the quadrilateral corners (TL, TR, BR, BL) of a CV_8UC3 image onto an
// upright rectangle whose size follows the estimated aspect ratio and never
// exceeds the image. A zero-area size gives a result of the image's size.
void rectifyDocument(const cv::Mat& image, const CornerList& corners, cv::Mat& result);

}  // namespace mirk
