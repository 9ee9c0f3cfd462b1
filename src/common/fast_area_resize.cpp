// Placeholder until the block-mean paths land: the size rule, then cv::resize.
#include "common/fast_area_resize.h"

#include <opencv2/imgproc.hpp>

namespace mirk {

void fastAreaResize(const cv::Mat& src, cv::Mat& dst, cv::Size dsize, double fx, double fy,
                    int interpolation) {
  if (dsize.area() == 0) {
    if (!(fx > 0)) return;
    dsize.width = static_cast<int>(static_cast<double>(src.cols) * fx);
    if (fy == 0) fy = fx;
    dsize.height = static_cast<int>(static_cast<double>(src.rows) * fy);
  }
  cv::resize(src, dst, dsize, 0, 0, interpolation);
}

}  // namespace mirk
