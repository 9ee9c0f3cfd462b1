// Corner detection on frames drawn from the input: noise, lines, filled and
// outlined quadrilaterals over a background. The frame is allocated at its
// exact size; every corner must lie inside it. Sides stay at most 320 pixels,
// so no side scales to zero (an input the library answers with its fatal line).
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "fuzz_input.h"
#include "mirk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirk::fuzz::FuzzInput in(data, size);
  const unsigned width = 1 + in.u16() % 320;
  const unsigned height = 1 + in.u16() % 320;
  const unsigned pad = in.u8() % 9;
  const unsigned stride = height == 1 ? 0 : 4 * width + pad;
  const size_t bytes = size_t{4 * width + pad} * (height - 1) + 4 * width;
  std::vector<uint8_t> frame(bytes);
  cv::Mat rgba(static_cast<int>(height), static_cast<int>(width), CV_8UC4, frame.data(),
               height == 1 ? cv::Mat::AUTO_STEP : size_t{stride});
  rgba.setTo(cv::Scalar(in.u8(), in.u8(), in.u8(), in.u8()));

  const unsigned shapes = in.u8() % 8;
  for (unsigned s = 0; s < shapes; ++s) {
    const cv::Scalar colour(in.u8(), in.u8(), in.u8(), 255);
    auto point = [&] {
      return cv::Point(static_cast<int>(in.u16() % (width + 40)) - 20,
                       static_cast<int>(in.u16() % (height + 40)) - 20);
    };
    switch (in.u8() % 4) {
      case 0: {  // noise over a rectangle
        cv::Mat noise(rgba.size(), CV_8UC4);
        cv::randu(noise, 0, in.u8());
        rgba += noise;
        break;
      }
      case 1:
        cv::line(rgba, point(), point(), colour, 1 + in.u8() % 5);
        break;
      case 2: {
        const std::vector<cv::Point> quad = {point(), point(), point(), point()};
        cv::fillConvexPoly(rgba, quad, colour);
        break;
      }
      default: {
        const std::vector<std::vector<cv::Point>> quad = {{point(), point(), point(), point()}};
        cv::polylines(rgba, quad, true, colour, 1 + in.u8() % 3);
        break;
      }
    }
  }

  unsigned c[8];
  vellumCraft_yneFhnu7Qx(frame.data(), width, height, stride, c[0], c[1], c[2], c[3], c[4],
                         c[5], c[6], c[7]);
  for (int k = 0; k < 4; ++k) {
    if (c[2 * k] > width - 1 || c[2 * k + 1] > height - 1) std::abort();
  }
  return 0;
}
