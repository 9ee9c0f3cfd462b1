#pragma once

#include <opencv2/core.hpp>

namespace mirk {

// Writes the version line once per process (tag "vellumcraft", error
// priority). Later callers return at once, even while the first still writes.
void logVersionOnce();

// The caller's RGBA buffer as a CV_8UC4 header (no copy).
cv::Mat borrowRgba(const unsigned char* pixels, unsigned int width, unsigned int height,
                   unsigned int stride);

// The working colour image: a new CV_8UC3 image in B, G, R order, alpha dropped.
cv::Mat toWorkingColour(const cv::Mat& rgba);

// Writes a CV_8UC3 B, G, R image as R, G, B, 255 into `destination`, a
// CV_8UC4 header over caller memory of exactly the image's size.
void writeBackRgba(const cv::Mat& bgr, cv::Mat& destination);

}  // namespace mirk
