#pragma once

#include <opencv2/core.hpp>

namespace mirk {

// Longer side of the image that the enhancement stages work on.
constexpr int kWorkingSide = 1600;

// How an image of a given size is enhanced: the size the stages run at, the
// interpolation that brings it there (kNoResize when the longer side is
// already kWorkingSide), and whether the change is carried back to the input
// as an interpolated difference (inputs longer than kWorkingSide) or the
// result is resized directly.
struct EnhancePlan {
  static constexpr int kNoResize = -1;
  cv::Size working;
  int interpolation = kNoResize;
  bool byDifference = false;
};

// The plan for a cols x rows image (at least one pixel): each working side is
// twice the optimal DFT length of half the scaled side, rounded up, so the
// longer one is exactly kWorkingSide and both are even.
EnhancePlan planEnhancement(cv::Size input);

// Enhances a CV_8UC3 B, G, R document image into `enhanced` (same size and
// type): edge darkening, gradient-domain flattening, luma tone curve, luma
// sharpening and saturation boost at the working size, carried back to the
// input's size. colour and enhanced may be one object: the colour image is
// read for the last time by the step that writes the enhanced image. An empty
// image is an error (fatal line and abort).
void enhanceDocument(const cv::Mat& colour, cv::Mat& enhanced);

// The transfer back to a larger input: enhanced = colour + (result - scaled),
// the 16-bit difference enlarged to the colour image's size (INTER_LINEAR)
// and each sum saturated to 0..255. Releases result and scaled once the
// difference is made. enhanced may be colour itself.
void transferByDifference(cv::Mat& result, cv::Mat& scaled, const cv::Mat& colour,
                          cv::Mat& enhanced);

// result = a new copy of `scaled`, 11 levels darker in every channel (never
// below 0) on the pixels of its Canny edges (thresholds 25 and 120).
void darkenEdges(const cv::Mat& scaled, cv::Mat& result);

// Replaces the luma of a CV_8UC3 image by the tone table of its mean luma.
void applyToneCurve(cv::Mat& image);

// The 1 x 256 CV_8UC1 tone table for threshold t (0..193): identity below t,
// a logistic of scale 20 centred on t from t on, shifted to map 0 to 0 and
// stretched to map 255 to 255.
cv::Mat buildToneCurveLut(int t);

// The threshold of the tone table for a mean luma: trunc(0.76 * trunc(mean)).
int toneThreshold(double meanLuma);

// destination = source with its luma sharpened by subtracting 0.7 times the
// Laplacian of the slightly blurred luma. source and destination may be one.
void sharpenLuma(const cv::Mat& source, cv::Mat& destination);

// Multiplies the HSV saturation of a CV_8UC3 image by 1.6, saturating at 255.
void boostSaturation(cv::Mat& image);

}  // namespace mirk
