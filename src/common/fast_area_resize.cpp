#include "common/fast_area_resize.h"

#include <opencv2/imgproc.hpp>

#include "common/box_mean.h"
#include "common/float_convert.h"

namespace mirk {
namespace {

// The pre-shrunk image T of a CV_8UC1 area shrink to dw x dh: exact 4x4 or
// 2x2 block means when the target allows, else an area resize to two thirds,
// else the source itself (shared).
cv::Mat preShrink(const cv::Mat& src, int dw, int dh) {
  const int w = src.cols, h = src.rows;
  const unsigned int srcStep = static_cast<unsigned int>(src.step[0]);
  if (dw <= w / 4 && dh <= h / 4) {
    cv::Mat t(h / 4, w / 4, CV_8UC1);
    boxMean4x4(src.data, static_cast<unsigned int>(4 * (w / 4)), 4 * (h / 4), srcStep, t.data,
               static_cast<unsigned int>(t.step[0]));
    return t;
  }
  if (dw <= w / 2 && dh <= h / 2) {
    cv::Mat t(h / 2, w / 2, CV_8UC1);
    boxMean2x2(src.data, static_cast<unsigned int>(2 * (w / 2)), 2 * (h / 2), srcStep, t.data,
               static_cast<unsigned int>(t.step[0]));
    return t;
  }
  const int w23 = (2 * w) / 3, h23 = (2 * h) / 3;
  if (dw > w23 || dh > h23) return src;
  cv::Mat t;
  cv::resize(src, t, cv::Size(w23, h23), 0, 0, cv::INTER_AREA);
  return t;
}

}  // namespace

void fastAreaResize(const cv::Mat& src, cv::Mat& dst, cv::Size dsize, double fx, double fy,
                    int interpolation) {
  const int w = src.cols, h = src.rows;
  // Zero area means a zero side; an int product could overflow.
  if (dsize.width == 0 || dsize.height == 0) {
    if (!(fx > 0)) return;
    dsize.width = truncateToInt(static_cast<double>(w) * fx);
    if (fy == 0) fy = fx;
    dsize.height = truncateToInt(static_cast<double>(h) * fy);
  }
  const int dw = dsize.width, dh = dsize.height;

  if (src.type() == CV_8UC1 && dw < w && dh < h && interpolation == cv::INTER_AREA) {
    const cv::Mat t = preShrink(src, dw, dh);
    if (t.cols == dw && t.rows == dh)
      t.copyTo(dst);
    else
      cv::resize(t, dst, dsize, 0, 0, cv::INTER_AREA);
    return;
  }

  if (w == dw && h == dh) {
    if (src.data != dst.data || src.type() != dst.type()) src.copyTo(dst);
    return;
  }
  cv::resize(src, dst, dsize, 0, 0, interpolation);
}

}  // namespace mirk
