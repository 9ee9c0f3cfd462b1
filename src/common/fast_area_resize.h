#pragma once

#include <opencv2/core.hpp>

namespace mirk {

// cv::resize with the same arguments, faster for shrinking CV_8UC1 images
// with INTER_AREA: exact 4x4 or 2x2 block means (or an area resize to two
// thirds) first, then one final area resize. `src` and `dst` may be the same
// object; a zero-area `dsize` is computed from fx and fy (truncated).
void fastAreaResize(const cv::Mat& src, cv::Mat& dst, cv::Size dsize, double fx, double fy,
                    int interpolation);

}  // namespace mirk
