// Corner entry point: find the document's four corners in an RGBA frame.
#include "mirk.h"
#include "scanner/corner_detection.h"
#include "scanner/entry_frame.h"
#include "scanner/float_convert.h"

int vellumCraft_yneFhnu7Qx(const unsigned char* input, unsigned int width, unsigned int height,
                           unsigned int stride, unsigned int& x0, unsigned int& y0,
                           unsigned int& x1, unsigned int& y1, unsigned int& x2,
                           unsigned int& y2, unsigned int& x3, unsigned int& y3) {
  using namespace mirk;
  logVersionOnce();
  const cv::Mat source = borrowRgba(input, width, height, stride);
  const cv::Mat colour = toWorkingColour(source);
  const CornerList corners = detectDocumentCorners(colour);
  x0 = truncateToUnsigned(corners[0].x);
  y0 = truncateToUnsigned(corners[0].y);
  x1 = truncateToUnsigned(corners[1].x);
  y1 = truncateToUnsigned(corners[1].y);
  x2 = truncateToUnsigned(corners[2].x);
  y2 = truncateToUnsigned(corners[2].y);
  x3 = truncateToUnsigned(corners[3].x);
  y3 = truncateToUnsigned(corners[3].y);
  return 1;
}
