/*
 * Finds the corners of a page in a colour image. The image is turned to grey and scaled to a long
 * side of 640, then searched in up to four edge-detection attempts; one that passes its filters
 * hands its largest contour to fitQuadrilateral, and the first nonzero result ends the search.
 * Corners found are scaled back to the input's pixels; otherwise the image's own corners are
 * returned.
 */
#include "scanner/corner_detection.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/fast_area_resize.h"
#include "common/float_convert.h"
#include "common/row_kernels.h"
#include "scanner/corner_repair.h"
#include "scanner/quad_fit.h"

namespace mirk {

namespace {

constexpr int kSearchLongSide = 640;
constexpr int kPreBlurSizes[2] = {0, 3};          // 0: Canny reads the search image itself
constexpr float kCannyHighThresholds[2] = {60.0f, 120.0f};
constexpr double kCannyLowThreshold = 20.0;
constexpr float kMaxEdgePercent = 20.0f;          // attempts 1-3: denser edge maps are noise
constexpr size_t kMaxPolygonPoints = 9;           // attempts 1-3: more is not a page outline
constexpr double kPolygonEpsilon = 6.0;
constexpr double kEdgeThreshold = 35.0;           // blurred 5x5: at least 4 of 25 edge pixels

}  // namespace

// Four channels are read as R, G, B, A and anything else as B, G, R, so the source must be 8-bit
// with three or four channels.
void toGrayFast(const cv::Mat& source, cv::Mat& destination) {
  destination.create(source.rows, source.cols, CV_8UC1);
  const auto rowToGray = source.channels() == 4 ? rgbaRowToGray : bgrRowToGray;
  const unsigned int width = static_cast<unsigned int>(source.cols);
  for (int i = 0; i < source.rows; ++i) {
    rowToGray(source.ptr<unsigned char>(i), width, destination.ptr<unsigned char>(i));
  }
}

// Tries no blur, then blur 3, each with high thresholds 60 and 120. Corners are cleared per
// attempt, so only what the fourth one leaves can reach repairCorners.
int searchQuadrilateral(const cv::Mat& grey, CornerList& corners) {
  int attempt = 0;
  for (const int blurSize : kPreBlurSizes) {
    for (const float high : kCannyHighThresholds) {
      ++attempt;
      // The fourth attempt skips both filters, so an image that fails them every time still gets a
      // fit if it has contours.
      const bool gated = attempt < 4;
      corners.clear();

      // Canny reads the search image itself or a fresh blurred copy; the
      // search image is never written.
      cv::Mat blurred;
      if (blurSize > 0) {
        cv::blur(grey, blurred, cv::Size(blurSize, blurSize), cv::Point(-1, -1),
                 cv::BORDER_DEFAULT);
      }
      cv::Mat edges;
      cv::Canny(blurSize > 0 ? blurred : grey, edges, kCannyLowThreshold,
                static_cast<double>(high), 3, false);

      if (gated) {
        const float count = static_cast<float>(cv::countNonZero(edges));
        const float area = static_cast<float>(edges.rows * edges.cols);
        const float percent = count * 100.0f / area;
        if (percent >= kMaxEdgePercent) continue;  // NaN does not reject
      }

      // The blur averages edge pixels of 255: 3 of 25 give about 31, 4 give about 41, so the
      // threshold of 35 drops sparse specks and thickens lines.
      cv::blur(edges, edges, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_DEFAULT);
      cv::Mat binary;
      cv::threshold(edges, binary, kEdgeThreshold, 255.0, cv::THRESH_BINARY);
      ContourList contours;
      std::vector<cv::Vec4i> hierarchy;
      cv::findContours(binary, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE,
                       cv::Point(0, 0));
      if (contours.empty()) continue;

      // Index 0 is valid even when every area is 0, since the list is not empty here; equal areas
      // keep the earlier contour.
      int best = 0;
      float maxArea = 0.0f;
      for (size_t i = 0; i < contours.size(); ++i) {
        const float a = std::fabs(narrowToFloat(cv::contourArea(contours[i], false)));
        if (a > maxArea) {
          best = static_cast<int>(i);
          maxArea = a;
        }
      }

      if (gated) {
        std::vector<cv::Point> approx;
        cv::approxPolyDP(contours[static_cast<size_t>(best)], approx, kPolygonEpsilon, true);
        if (approx.size() > kMaxPolygonPoints) continue;
      }

      const int found = fitQuadrilateral(contours, best, corners, grey);
      if (found != 0) return found;
    }
  }
  if (corners.empty()) return 0;
  return repairCorners(corners, grey);
}

CornerList detectDocumentCorners(const cv::Mat& colour) {
  CV_Assert(!colour.empty());
  cv::Mat grey;
  toGrayFast(colour, grey);
  const int longSide = std::max(grey.cols, grey.rows);
  const double s = 640.0 / longSide;
  if (longSide != kSearchLongSide) {
    fastAreaResize(grey, grey, cv::Size(0, 0), s, s, cv::INTER_AREA);
  }

  CornerList corners;
  if (searchQuadrilateral(grey, corners) != 0) {
    // For a 4000 x 3000 input s is 0.16 and inv 6.25, so (320, 240) maps to (2000, 1500).
    const double inv = 1.0 / s;
    for (cv::Point2f& corner : corners) {
      corner.x = narrowToFloat(static_cast<double>(corner.x) * inv);
      corner.y = narrowToFloat(static_cast<double>(corner.y) * inv);
    }
    return corners;
  }

  // The fallback corners lie on the last column and row, not one past them.
  const float right = static_cast<float>(colour.cols - 1);
  const float bottom = static_cast<float>(colour.rows - 1);
  corners.clear();
  corners.emplace_back(0.0f, 0.0f);
  corners.emplace_back(right, 0.0f);
  corners.emplace_back(right, bottom);
  corners.emplace_back(0.0f, bottom);
  return corners;
}

}  // namespace mirk
