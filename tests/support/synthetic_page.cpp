/*
 * Renders a page photo from a seeded scene. A low-resolution background is drawn and stretched to
 * the frame, a flat page is drawn and warped onto the four corners, and the two are blended
 * through an equally warped coverage mask before lighting is applied. A single random generator
 * passes through the background and then the page, so the number and order of draws decide every
 * later pixel.
 */
#include "support/synthetic_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/imgproc.hpp>

namespace mirk::test {

namespace {

constexpr int kMaxPageSide = 1600;       // the page is drawn at most this large, then warped
constexpr int kTextureLongSide = 1024;   // background texture resolution before upscaling

float distance(const cv::Point2f& a, const cv::Point2f& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Smooth random field in [-1, 1]: coarse noise, interpolated up.
cv::Mat smoothNoise(cv::Size size, int cells, cv::RNG& rng) {
  // The row count follows the aspect ratio: 6 cells on a 1024 x 768 field give 6 x 4 noise values.
  // At least 2 each way leaves something to interpolate between.
  const int cw = std::max(2, cells), ch = std::max(2, cells * size.height / size.width);
  cv::Mat coarse(ch, cw, CV_32F);
  rng.fill(coarse, cv::RNG::UNIFORM, -1.0, 1.0);
  cv::Mat field;
  cv::resize(coarse, field, size, 0, 0, cv::INTER_CUBIC);
  return field;
}

// Background in R, G, B at texture resolution.
cv::Mat drawBackground(PageBackground kind, cv::Size size, cv::RNG& rng) {
  cv::Mat rgb(size, CV_8UC3);
  const cv::Mat blotches = smoothNoise(size, 6, rng);
  // Drawn for the dark background too, although only the grain uses it. Both kinds therefore
  // consume the same random numbers, and the page text does not change with the background.
  const cv::Mat warp = smoothNoise(size, 4, rng);
  // About 45 stripes fit down the height; at 768 rows one takes about 17 rows.
  const float period = static_cast<float>(size.height) / 45.0f;
  for (int y = 0; y < size.height; ++y) {
    const float* b = blotches.ptr<float>(y);
    const float* w = warp.ptr<float>(y);
    cv::Vec3b* out = rgb.ptr<cv::Vec3b>(y);
    for (int x = 0; x < size.width; ++x) {
      float r, g, bl;
      if (kind == PageBackground::kDark) {
        const float v = 8.0f * b[x];
        r = 58.0f + v, g = 52.0f + v, bl = 48.0f + v;
      } else {
        // Grain: stripes along x whose phase wanders with a smooth field.
        const float grain =
            std::sin(6.2831853f * (static_cast<float>(y) / period + 1.5f * w[x]));
        const float v = 14.0f * grain + 18.0f * b[x];
        r = 150.0f + v, g = 108.0f + 0.8f * v, bl = 72.0f + 0.6f * v;
      }
      out[x] = cv::Vec3b(cv::saturate_cast<uchar>(r), cv::saturate_cast<uchar>(g),
                         cv::saturate_cast<uchar>(bl));
    }
  }
  return rgb;
}

std::string randomWord(cv::RNG& rng) {
  // The upper bound of uniform is exclusive, so words have 2 to 9 letters.
  std::string word(static_cast<size_t>(rng.uniform(2, 10)), 'a');
  for (char& c : word) c = static_cast<char>('a' + rng.uniform(0, 26));
  return word;
}

// The flat page in R, G, B: paper, a heading, paragraphs of word strokes.
cv::Mat drawPage(cv::Size size, cv::RNG& rng) {
  cv::Mat page(size, CV_8UC3, cv::Scalar(244, 242, 236));
  const int margin = size.width / 10;
  const double lineHeight = size.height / 48.0;
  const cv::Scalar ink(38, 38, 44);
  const int font = cv::FONT_HERSHEY_SIMPLEX;
  // Truncation sets the limit for blank pages: 174 rows give 3.625 * 0.55 = 1.99, so 1 and no
  // text, while 175 rows give 2.
  const int textHeight = static_cast<int>(lineHeight * 0.55);
  if (textHeight < 2) return page;  // too small for strokes: blank paper
  const double scale = cv::getFontScaleFromHeight(font, textHeight);
  const int thickness = std::max(1, static_cast<int>(lineHeight / 14.0));

  double y = margin + lineHeight * 1.5;
  cv::putText(page, "report " + randomWord(rng), cv::Point(margin, static_cast<int>(y)), font,
              scale * 2.0, ink, thickness * 2, cv::LINE_AA);
  y += lineHeight * 2.5;
  while (y < size.height - margin) {
    const int lines = rng.uniform(3, 9);
    // The baseline advances with each line, and the bottom margin is tested again here because a
    // paragraph may reach it before its last line.
    for (int l = 0; l < lines && y < size.height - margin; ++l, y += lineHeight) {
      int x = margin;
      // A paragraph's last line stops at two thirds of the text width. On a page 1000 wide, full
      // lines end at 900 and the last one at 100 + 533 = 633.
      const int end = (l == lines - 1) ? margin + (size.width - 2 * margin) * 2 / 3
                                       : size.width - margin;
      while (true) {
        const std::string word = randomWord(rng);
        int baseline = 0;
        const cv::Size extent = cv::getTextSize(word, font, scale, thickness, &baseline);
        // The word that does not fit is dropped, not carried to the next line, but its random
        // draws are spent all the same.
        if (x + extent.width > end) break;
        cv::putText(page, word, cv::Point(x, static_cast<int>(y)), font, scale, ink, thickness,
                    cv::LINE_AA);
        // The gap grows with the text height, and the extra 2 pixels keep words apart at the
        // smallest sizes.
        x += extent.width + extent.height / 2 + 2;
      }
    }
    y += lineHeight;
  }
  return page;
}

}  // namespace

std::array<cv::Point2f, 4> cornersInFrame(cv::Size frame,
                                          const std::array<cv::Point2f, 4>& fractions) {
  std::array<cv::Point2f, 4> corners;
  for (size_t i = 0; i < 4; ++i) {
    // The fraction (0.1, 0.2) in a 1000 x 500 frame becomes (100, 100); the corner order is kept.
    corners[i] = cv::Point2f(fractions[i].x * static_cast<float>(frame.width),
                             fractions[i].y * static_cast<float>(frame.height));
  }
  return corners;
}

cv::Mat drawSyntheticPage(const PageScene& scene) {
  cv::RNG rng(scene.seed);
  const auto& c = scene.corners;

  // Background, drawn at a fixed resolution so that its texture has the same
  // scale relative to the frame at every size.
  const double textureScale =
      static_cast<double>(kTextureLongSide) / std::max(scene.frame.width, scene.frame.height);
  // A 4000 x 3000 frame scales by 0.256 to a 1024 x 768 texture. The floor of 2 keeps very narrow
  // frames from truncating to an empty image.
  const cv::Size textureSize(std::max(2, static_cast<int>(scene.frame.width * textureScale)),
                             std::max(2, static_cast<int>(scene.frame.height * textureScale)));
  cv::Mat background;
  cv::resize(drawBackground(scene.background, textureSize, rng), background, scene.frame, 0, 0,
             cv::INTER_LINEAR);

  // The page, at roughly its size in the photo.
  const float pageWidth = std::max(distance(c[0], c[1]), distance(c[3], c[2]));
  const float pageHeight = std::max(distance(c[0], c[3]), distance(c[1], c[2]));
  // Only ever reduces: a 3200 x 2000 page is drawn at 1600 x 1000, while a smaller one keeps its
  // size. The warp makes up the difference.
  const float shrink = std::min(1.0f, kMaxPageSide / std::max(pageWidth, pageHeight));
  const cv::Size pageSize(std::max(8, static_cast<int>(pageWidth * shrink)),
                          std::max(8, static_cast<int>(pageHeight * shrink)));
  const cv::Mat page = drawPage(pageSize, rng);

  // Pixel centres sit half a pixel inside the page's outer edge.
  const float pw = static_cast<float>(pageSize.width), ph = static_cast<float>(pageSize.height);
  const cv::Point2f pageEdge[4] = {{-0.5f, -0.5f}, {pw - 0.5f, -0.5f}, {pw - 0.5f, ph - 0.5f},
                                   {-0.5f, ph - 0.5f}};
  // Scene corners count from the frame's outer edge, whereas OpenCV puts integer coordinates at
  // pixel centres. Corner (0, 0) thus becomes (-0.5, -0.5), the outer edge of the first pixel. The
  // order must match pageEdge point for point.
  const cv::Point2f photoEdge[4] = {c[0] - cv::Point2f(0.5f, 0.5f), c[1] - cv::Point2f(0.5f, 0.5f),
                                    c[2] - cv::Point2f(0.5f, 0.5f), c[3] - cv::Point2f(0.5f, 0.5f)};
  const cv::Mat homography = cv::getPerspectiveTransform(pageEdge, photoEdge);
  cv::Mat warped, coverage;
  cv::warpPerspective(page, warped, homography, scene.frame, cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT);
  // A solid mask sent through the same homography yields 255 inside the page, 0 outside and values
  // between along the slanted edges, which softens the outline.
  cv::warpPerspective(cv::Mat(pageSize, CV_8UC1, cv::Scalar(255)), coverage, homography,
                      scene.frame, cv::INTER_LINEAR, cv::BORDER_CONSTANT);

  // Blend page over background, light the whole scene, add alpha.
  cv::Mat rgba(scene.frame, CV_8UC4);
  const float cx = 0.25f * scene.frame.width, cy = 0.2f * scene.frame.height;
  const float reach = std::hypot(static_cast<float>(scene.frame.width),
                                 static_cast<float>(scene.frame.height));
  for (int y = 0; y < scene.frame.height; ++y) {
    const cv::Vec3b* bg = background.ptr<cv::Vec3b>(y);
    const cv::Vec3b* pg = warped.ptr<cv::Vec3b>(y);
    const uchar* cov = coverage.ptr<uchar>(y);
    cv::Vec4b* out = rgba.ptr<cv::Vec4b>(y);
    for (int x = 0; x < scene.frame.width; ++x) {
      float gain = 1.0f;
      if (scene.unevenLight) {
        // Brightest near the upper left, falling to about 55 % at the far corner.
        const float d = std::hypot(x - cx, y - cy) / reach;
        // The light falls with the square of the distance: d = 0.5 gives 1 - 0.88 * 0.25 = 0.78.
        // The floor of 0.45 takes over from d of about 0.79.
        gain = 1.0f - 0.55f * d * d * 1.6f;
        gain = std::max(gain, 0.45f);
      }
      const float a = cov[x] / 255.0f;
      for (int k = 0; k < 3; ++k) {
        // The gain multiplies the blended value, so page and background darken together as under
        // one lamp.
        const float v = (bg[x][k] * (1.0f - a) + pg[x][k] * a) * gain;
        out[x][k] = cv::saturate_cast<uchar>(v);
      }
      out[x][3] = 255;
    }
  }
  return rgba;
}

}  // namespace mirk::test
