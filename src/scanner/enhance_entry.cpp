// Enhance entry point: an RGBA document image into an RGBA buffer of its size.
#include "mirk.h"
#include "scanner/enhance.h"
#include "scanner/entry_frame.h"

int vellumCraft_epVs6Dykdr(const unsigned char* input, unsigned int width, unsigned int height,
                           unsigned int inputStride, unsigned char* output,
                           unsigned int outputStride) {
  using namespace mirk;
  const cv::Mat source = borrowRgba(input, width, height, inputStride);
  cv::Mat destination = borrowRgba(output, width, height, outputStride);
  // The enhanced image takes the colour image's place once the colour image
  // has been read for the last time: one full-size image fewer at the peak.
  cv::Mat image = toWorkingColour(source);
  enhanceDocument(image, image);
  writeBackRgba(image, destination);
  return 1;
}
