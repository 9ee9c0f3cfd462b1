// Crop entry point: cut the document out and straighten it.
#include "mirk.h"
#include "scanner/entry_frame.h"
#include "scanner/geometry.h"
#include "scanner/rectify.h"

int vellumCraft_G6v4qdpugR(const unsigned char* input, unsigned int width, unsigned int height,
                           unsigned int inputStride, unsigned int x0, unsigned int y0,
                           unsigned int x1, unsigned int y1, unsigned int x2, unsigned int y2,
                           unsigned int x3, unsigned int y3, unsigned char* output,
                           unsigned int outputStride, unsigned int& outW, unsigned int& outH) {
  using namespace mirk;
  logVersionOnce();
  const cv::Mat source = borrowRgba(input, width, height, inputStride);
  // The result's size is not known yet, so the output is wrapped at the input's width and height.
  cv::Mat destination = borrowRgba(output, width, height, outputStride);
  // This copy is the last read of the caller's input pixels.
  const cv::Mat colour = toWorkingColour(source);

  // Each corner value becomes the nearest float.
  const CornerList corners = {
      {static_cast<float>(x0), static_cast<float>(y0)},
      {static_cast<float>(x1), static_cast<float>(y1)},
      {static_cast<float>(x2), static_cast<float>(y2)},
      {static_cast<float>(x3), static_cast<float>(y3)},
  };
  cv::Mat result;
  rectifyDocument(colour, corners, result);
  outW = static_cast<unsigned int>(result.cols);
  outH = static_cast<unsigned int>(result.rows);

  // The result fills the output's top-left corner at the caller's stride: 1200 x 1600 in a 3000 x
  // 4000 frame takes 1200 pixels of the first 1600 rows, the rest staying untouched. A result
  // larger than the frame fails OpenCV's rectangle check.
  cv::Mat block = destination(cv::Rect(0, 0, result.cols, result.rows));
  writeBackRgba(result, block);
  return 1;
}
