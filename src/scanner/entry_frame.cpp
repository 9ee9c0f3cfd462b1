/*
 * Wraps caller memory as RGBA headers, converts between them and B, G, R images, and logs the
 * version.
 */
#include "scanner/entry_frame.h"

#include <atomic>

#include <opencv2/imgproc.hpp>

#include "common/borrowed_mat.h"
#include "mirk.h"
#include "platform/log.h"

namespace mirk {

namespace {

// Set by the first logVersionOnce and never cleared.
std::atomic<bool> versionLogged{false};

}  // namespace

void logVersionOnce() {
  // The atomic exchange returns the old value, so just one of several simultaneous callers sees
  // false.
  if (versionLogged.exchange(true, std::memory_order_seq_cst)) return;
  logPrint(kLogError, "vellumcraft", "%s\n", qzcommon_jtQq0GW21f());
}

cv::Mat borrowRgba(const unsigned char* pixels, unsigned int width, unsigned int height,
                   unsigned int stride) {
  return borrowMat(height, width, CV_8UC4, pixels, stride);
}

cv::Mat toWorkingColour(const cv::Mat& rgba) {
  cv::Mat bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR, 0);
  return bgr;
}

void writeBackRgba(const cv::Mat& bgr, cv::Mat& destination) {
  // With matching size and type cvtColor keeps destination's memory; otherwise it would allocate
  // anew and leave the caller's buffer unwritten.
  cv::cvtColor(bgr, destination, cv::COLOR_BGR2RGBA, 0);
}

}  // namespace mirk
