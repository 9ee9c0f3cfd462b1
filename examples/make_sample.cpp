// Makes the example's sample photo: a printed page with text, seen in
// perspective on a textured desk, under uneven light.
//   make_sample <output.jpg>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The generator is shared by reference with makeDesk, so the number of words drawn here also
// affects the desk.
cv::Mat makePage(cv::Size size, std::mt19937& rng) {
  cv::Mat page(size, CV_8UC3, cv::Scalar(236, 240, 242));
  const char* words[] = {"document", "scan",   "the",    "of",    "page",   "camera",
                         "light",    "corner", "and",    "paper", "mirk",   "frame",
                         "a",        "to",     "sample", "text",  "straight", "edge"};
  // Both bounds are inclusive, so 17 is the last index of the 18 words; change it together with
  // the list.
  std::uniform_int_distribution<int> pick(0, 17);
  cv::putText(page, "Quarterly Report", {70, 120}, cv::FONT_HERSHEY_DUPLEX, 2.0,
              cv::Scalar(40, 40, 40), 3, cv::LINE_AA);
  cv::line(page, {70, 150}, {size.width - 70, 150}, cv::Scalar(60, 60, 60), 2, cv::LINE_AA);
  for (int y = 220; y < size.height - 80; y += 42) {
    int x = 70;
    while (true) {
      const std::string word = words[pick(rng)];
      int baseline = 0;
      const cv::Size textSize =
          cv::getTextSize(word, cv::FONT_HERSHEY_SIMPLEX, 0.9, 2, &baseline);
      // A word that would cross the right margin is dropped, not carried over, and the next line
      // draws a new one. For an 850-wide page the limit is x = 780.
      if (x + textSize.width > size.width - 70) break;
      cv::putText(page, word, {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(30, 30, 30), 2,
                  cv::LINE_AA);
      x += textSize.width + 16;
    }
    if (y % 7 == 3) y += 30;  // paragraph gap
  }
  return page;
}

cv::Mat makeDesk(cv::Size size, std::mt19937& rng) {
  cv::Mat noise(size, CV_32FC1);
  // randn uses OpenCV's own generator, not rng, which supplies only the phase below.
  cv::randn(noise, 0.0, 1.0);
  // A larger sigma down than across stretches the noise into vertical streaks. The zero kernel
  // size is computed from the sigmas.
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0, 12.0);  // wood-like grain
  cv::Mat desk(size, CV_8UC3);
  std::uniform_real_distribution<float> phase(0.0f, 6.28f);
  const float p = phase(rng);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // The sine adds broad bands about 209 pixels apart (2 pi / 0.03), slightly slanted by the y
      // term. The same grain goes to all three channels, so mainly the brightness varies.
      const float grain = 18.0f * noise.at<float>(y, x) +
                          10.0f * std::sin(0.03f * static_cast<float>(x) + p +
                                           0.002f * static_cast<float>(y));
      desk.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(60 + grain),
                                           cv::saturate_cast<uchar>(95 + grain),
                                           cv::saturate_cast<uchar>(135 + grain));
    }
  }
  return desk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.jpg>\n", argv[0]);
    return 2;
  }
  // A fixed seed repeats the same words and phase on each run with the same standard library.
  std::mt19937 rng(7);
  const cv::Size photoSize(1600, 1200);
  const cv::Mat page = makePage(cv::Size(850, 1100), rng);
  cv::Mat photo = makeDesk(photoSize, rng);

  // Both lists run top left, top right, bottom right, bottom left, and must keep the same order.
  // The source corners repeat the page size given above.
  const std::vector<cv::Point2f> from = {
      {0, 0}, {850, 0}, {850, 1100}, {0, 1100}};
  const std::vector<cv::Point2f> to = {
      {455, 95}, {1190, 150}, {1265, 1105}, {330, 1060}};
  const cv::Mat transform = cv::getPerspectiveTransform(from, to);
  cv::Mat warped, mask;
  cv::warpPerspective(page, warped, transform, photoSize, cv::INTER_LINEAR);
  // Warping a white page gives the coverage of each pixel: 255 inside, 0 outside, and values
  // between along the edge, used below as blend weights.
  cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, transform, photoSize,
                      cv::INTER_LINEAR);
  // A soft shadow under the page, then the page itself.
  cv::Mat shadow;
  cv::GaussianBlur(mask, shadow, cv::Size(0, 0), 12.0);
  for (int y = 0; y < photoSize.height; ++y) {
    for (int x = 0; x < photoSize.width; ++x) {
      // Full shadow leaves 0.55 of the desk's brightness. At a straight page edge the blurred mask
      // is near half, giving about 0.775.
      const float s = 1.0f - 0.45f * shadow.at<uchar>(y, x) / 255.0f;
      const float m = mask.at<uchar>(y, x) / 255.0f;
      cv::Vec3b& p = photo.at<cv::Vec3b>(y, x);
      const cv::Vec3b& q = warped.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) {
        // Only the desk's share is darkened by s. Where m is 1 the page replaces the desk, and
        // where m is 0 the shaded desk remains.
        p[c] = cv::saturate_cast<uchar>((1.0f - m) * p[c] * s + m * q[c]);
      }
    }
  }
  // Uneven light: a lamp to the upper left.
  for (int y = 0; y < photoSize.height; ++y) {
    for (int x = 0; x < photoSize.width; ++x) {
      const float dx = static_cast<float>(x - 350) / 1600.0f;
      const float dy = static_cast<float>(y - 200) / 1200.0f;
      // The factor is 1.15 at (350, 200) and falls to about 0.24 in the bottom right corner, so it
      // stays positive. Bright paper near the lamp saturates: 242 * 1.15 is stored as 255.
      const float light = 1.15f - 0.8f * std::sqrt(dx * dx + dy * dy);
      cv::Vec3b& p = photo.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(p[c] * light);
    }
  }
  // Softening comes before the noise, which would otherwise be smoothed away too.
  cv::GaussianBlur(photo, photo, cv::Size(3, 3), 0.8);
  // Signed 16-bit values keep negative noise and sums above 255 until the last conversion clamps
  // them: 254 + 5 becomes 255, and 1 - 4 becomes 0.
  cv::Mat noisy, sensorNoise(photoSize, CV_16SC3);
  cv::randn(sensorNoise, 0, 3);
  photo.convertTo(noisy, CV_16SC3);
  noisy += sensorNoise;
  noisy.convertTo(photo, CV_8UC3);
  // imwrite picks the encoder from the file name's extension. A false result ends with status 1,
  // as distinct from 2 for wrong usage.
  if (!cv::imwrite(argv[1], photo, {cv::IMWRITE_JPEG_QUALITY, 88})) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
