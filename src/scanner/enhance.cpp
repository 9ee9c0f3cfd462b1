// Document enhancement: the working size, the stage chain and the transfer of
// the result back to the input's size.
#include "scanner/enhance.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "scanner/flatten.h"
#include "scanner/row_strips.h"

namespace mirk {

namespace {

constexpr float kFlattenThreshold = 6.0f;      // neighbour differences up to 6 levels vanish
constexpr double kCannyLowThreshold = 25.0;    // L1 magnitude of edge pixels joined to strong ones
constexpr double kCannyHighThreshold = 120.0;  // L1 magnitude of strong edge pixels
constexpr int kCannyAperture = 3;              // 3 x 3 Sobel
constexpr double kEdgeDivisor = 24.0;          // edge map 255 / 24: 11 levels darker
constexpr double kToneThresholdFactor = 0.76;  // of the truncated mean luma
constexpr double kToneLogisticScale = 20.0;    // in levels: exp(-(i - t) / 20)
constexpr int kSharpenBlurSize = 5;            // 5 x 5 Gaussian before the Laplacian
constexpr double kSharpenBlurSigma = 0.5;
constexpr double kSharpenAmount = 0.7;         // times the Laplacian of the blurred luma
constexpr double kSaturationFactor = 1.6;      // saturation 160 and above ends at 255

// Twice the optimal DFT length of half the scaled side rounded up: the
// optimal even length for cv::dct.
int workingLength(double scale, int side) {
  const long scaled = std::lround(scale * side);  // at most kWorkingSide
  return 2 * cv::getOptimalDFTSize(static_cast<int>((scaled + 1) / 2));
}

}  // namespace

EnhancePlan planEnhancement(cv::Size input) {
  const int longer = std::max(input.width, input.height);
  EnhancePlan plan;
  if (longer == kWorkingSide) {
    plan.working = input;
  } else {
    const double scale = static_cast<double>(kWorkingSide) / longer;
    plan.working = cv::Size(workingLength(scale, input.width), workingLength(scale, input.height));
    plan.interpolation = scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR;
  }
  plan.byDifference = std::max(plan.working.width, plan.working.height) < longer;
  return plan;
}

void enhanceDocument(const cv::Mat& colour, cv::Mat& enhanced) {
  // Without this an empty image of longer side 1600 would reach the stages.
  CV_Assert(!colour.empty());
  const EnhancePlan plan = planEnhancement(colour.size());

  cv::Mat scaled;
  if (plan.interpolation == EnhancePlan::kNoResize) {
    scaled = colour;
  } else {
    cv::resize(colour, scaled, plan.working, 0, 0, plan.interpolation);
  }

  cv::Mat result;
  darkenEdges(scaled, result);
  if (!plan.byDifference) scaled.release();
  flattenGradients(result, result, kFlattenThreshold);
  applyToneCurve(result);
  sharpenLuma(result, result);
  boostSaturation(result);

  if (plan.byDifference) {
    // Only the stages' change is interpolated; the input's own pixels keep
    // their full resolution.
    transferByDifference(result, scaled, colour, enhanced);
  } else {
    const cv::Size size = colour.size();
    cv::resize(result, enhanced, size, 0, 0, cv::INTER_AREA);
  }
}

void transferByDifference(cv::Mat& result, cv::Mat& scaled, const cv::Mat& colour,
                          cv::Mat& enhanced) {
  cv::Mat difference(result.size(), CV_16SC(result.channels()));
  forEachRowStrip(result.rows, [&](int begin, int end) {
    cv::Mat strip = difference.rowRange(begin, end);
    cv::subtract(result.rowRange(begin, end), scaled.rowRange(begin, end), strip, cv::noArray(),
                 CV_16S);
  });
  result.release();
  scaled.release();
  cv::resize(difference, difference, colour.size(), 0, 0, cv::INTER_LINEAR);
  // Element by element, so `enhanced` may be `colour` itself.
  enhanced.create(colour.size(), colour.type());
  forEachRowStrip(colour.rows, [&](int begin, int end) {
    cv::Mat strip = enhanced.rowRange(begin, end);
    cv::add(colour.rowRange(begin, end), difference.rowRange(begin, end), strip, cv::noArray(),
            CV_8U);
  });
}

void darkenEdges(const cv::Mat& scaled, cv::Mat& result) {
  cv::Mat edges;
  cv::Canny(scaled, edges, kCannyLowThreshold, kCannyHighThreshold, kCannyAperture, false);
  // A new image, so the result never shares pixels with the scaled image:
  // a copy of it with every edge pixel 11 levels darker, strip by strip.
  cv::Mat darkened(scaled.size(), scaled.type());
  forEachRowStrip(scaled.rows, [&](int begin, int end) {
    cv::Mat edgeColours;
    cv::cvtColor(edges.rowRange(begin, end), edgeColours, cv::COLOR_GRAY2BGR, 0);
    cv::Mat strip = darkened.rowRange(begin, end);
    scaled.rowRange(begin, end).copyTo(strip);
    // 255 / 24 = 10.625 rounds to 11 in the 8-bit quotient.
    strip -= edgeColours / kEdgeDivisor;
  });
  result = std::move(darkened);
}

int toneThreshold(double meanLuma) {
  // The mean of 8-bit values lies in 0..255, so both truncations are in range.
  const int level = static_cast<int>(std::clamp(meanLuma, 0.0, 255.0));
  return static_cast<int>(kToneThresholdFactor * static_cast<double>(level));
}

void applyToneCurve(cv::Mat& image) {
  cv::Mat yuv;
  cv::cvtColor(image, yuv, cv::COLOR_BGR2YUV, 0);
  cv::Mat luma;
  cv::extractChannel(yuv, luma, 0);
  const cv::Mat table = buildToneCurveLut(toneThreshold(cv::mean(luma)[0]));
  cv::LUT(luma, table, luma);
  cv::insertChannel(luma, yuv, 0);
  cv::cvtColor(yuv, image, cv::COLOR_YUV2BGR, 0);
}

cv::Mat buildToneCurveLut(int t) {
  cv::Mat table = cv::Mat::zeros(1, 256, CV_32FC1);
  float* entry = table.ptr<float>(0);
  for (int i = 0; i < 256; ++i) {
    if (i < t) {
      entry[i] = static_cast<float>(i);
    } else {
      // At most 255: the conversion to float is in range.
      entry[i] = static_cast<float>(255.0 / (std::exp(-(i - t) / kToneLogisticScale) + 1.0));
    }
  }
  cv::subtract(table, cv::Scalar(entry[0]), table, cv::noArray());
  table.convertTo(table, -1, 255.0 / static_cast<double>(table.at<float>(0, 255)), 0.0);
  table.convertTo(table, CV_8U, 1.0, 0.0);
  return table;
}

void sharpenLuma(const cv::Mat& source, cv::Mat& destination) {
  cv::Mat yuv;
  cv::cvtColor(source, yuv, cv::COLOR_BGR2YUV, 0);
  cv::Mat luma;
  cv::extractChannel(yuv, luma, 0);
  cv::Mat floatLuma;
  luma.convertTo(floatLuma, CV_32F, 1.0, 0.0);

  cv::Mat blurred;
  cv::GaussianBlur(floatLuma, blurred, cv::Size(kSharpenBlurSize, kSharpenBlurSize),
                   kSharpenBlurSigma, kSharpenBlurSigma, cv::BORDER_DEFAULT);
  // Aperture 1: the 3 x 3 kernel 0 1 0 / 1 -4 1 / 0 1 0.
  cv::Mat laplacian;
  cv::Laplacian(blurred, laplacian, CV_32F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
  blurred.release();

  // Rounded to nearest and saturated to 0..255 into the luma's own bytes.
  forEachRowStrip(luma.rows, [&](int begin, int end) {
    const cv::Mat sharpened =
        floatLuma.rowRange(begin, end) - kSharpenAmount * laplacian.rowRange(begin, end);
    cv::Mat strip = luma.rowRange(begin, end);
    sharpened.convertTo(strip, CV_8U, 1.0, 0.0);
  });
  floatLuma.release();
  laplacian.release();
  cv::insertChannel(luma, yuv, 0);
  cv::cvtColor(yuv, destination, cv::COLOR_YUV2BGR, 0);
}

void boostSaturation(cv::Mat& image) {
  cv::Mat hsv;
  cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV, 0);
  forEachRowStrip(hsv.rows, [&](int begin, int end) {
    cv::Mat strip = hsv.rowRange(begin, end);
    std::vector<cv::Mat> channels;
    cv::split(strip, channels);
    channels[1].convertTo(channels[1], -1, kSaturationFactor, 0.0);
    cv::merge(channels, strip);
  });
  cv::cvtColor(hsv, image, cv::COLOR_HSV2BGR, 0);
}

}  // namespace mirk
