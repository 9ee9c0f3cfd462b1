#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace mirk::test {

enum class PageBackground {
  kDark,      // a dark, nearly flat surface
  kTextured,  // a mid-tone wood-like surface with grain and blotches
};

struct PageScene {
  cv::Size frame;                       // photo size in pixels
  std::array<cv::Point2f, 4> corners;   // page corners TL, TR, BR, BL in photo pixels
  PageBackground background = PageBackground::kDark;
  bool unevenLight = false;             // light falling off across the photo
  unsigned int seed = 1;                // text and texture
};

// A photo of a light page covered with text-like strokes (lines of random
// words, a heading), seen in perspective on the given background, as a
// packed CV_8UC4 image in R, G, B, A order with alpha 255. The page's outer
// edge runs exactly through the given corners. The same scene gives the same
// pixels.
cv::Mat drawSyntheticPage(const PageScene& scene);

// Corners given as fractions of the frame's width and height.
std::array<cv::Point2f, 4> cornersInFrame(cv::Size frame,
                                          const std::array<cv::Point2f, 4>& fractions);

}  // namespace mirk::test
