#pragma once

#include <opencv2/core.hpp>

namespace mirk {

// Rebuilds an 8-bit image (one or three channels) from its gradient field
// after removing every neighbour difference of magnitude at most `threshold`,
// then restores each channel's mean and standard deviation. Odd sides are
// padded with a zero row or column for the cosine transform and cropped back.
// dst receives a new buffer (src and dst may be one object).
void flattenGradients(const cv::Mat& src, cv::Mat& dst, float threshold);

// field = the sum of the four thresholded one-sided neighbour differences of
// the float image `padded`, added to 0 in the order right, left, down, up;
// each difference towards a mirrored outside position is 0. Bit for bit the
// sum of thresholdedDifference with the kernels (0 1 -1), (-1 1 0) and their
// transposes, computed in one pass.
void buildGradientField(const cv::Mat& padded, cv::Mat& field, float threshold);

// diff = src correlated with `kernel` (BORDER_REFLECT), every entry of
// magnitude at most `threshold` set to 0, channel by channel.
void thresholdedDifference(const cv::Mat& src, cv::Mat& diff, const cv::Mat& kernel,
                           float threshold);

// Solves the Poisson equation "negated five-point Laplacian of solution =
// field" with mirrored boundary by a cosine transform per channel; the
// constant term is set to 0, so every channel of the solution has mean 0.
// The field's sides must be even. field and solution may be one object.
void solvePoissonDct(const cv::Mat& field, cv::Mat& solution);

// table[i] = cosf(((scale * pi) * i) / n) for 0 <= i < n, in single precision.
void fillCosineTable(float* table, int n, float scale);

// Transforms the float image per channel so that its mean and population
// standard deviation become those of `reference`. A channel of the image with
// no spread becomes the reference's mean.
void matchMeanStdDev(cv::Mat& image, const cv::Mat& reference);

// The same with the reference's per-channel mean and standard deviation
// given (as cv::meanStdDev reports them).
void matchMeanStdDev(cv::Mat& image, const cv::Scalar& referenceMean,
                     const cv::Scalar& referenceStdDev);

}  // namespace mirk
