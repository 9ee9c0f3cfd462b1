// Corner entry point: find the document's four corners in an RGBA frame.
//
// The search needs only the grey image, and the grey row kernels give the
// same bytes from the RGBA pixels as from the working colour image, so the
// caller's pixels are read directly: making the B, G, R copy of a 12-megapixel
// frame (36 MB, fresh pages on every call) would cost more than the whole
// rest of the detection.
#include "common/float_convert.h"
#include "mirk.h"
#include "scanner/corner_detection.h"
#include "scanner/entry_frame.h"

int vellumCraft_yneFhnu7Qx(const unsigned char* input, unsigned int width, unsigned int height,
                           unsigned int stride, unsigned int& x0, unsigned int& y0,
                           unsigned int& x1, unsigned int& y1, unsigned int& x2,
                           unsigned int& y2, unsigned int& x3, unsigned int& y3) {
  using namespace mirk;
  logVersionOnce();
  const cv::Mat source = borrowRgba(input, width, height, stride);
  const CornerList corners = detectDocumentCorners(source);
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
