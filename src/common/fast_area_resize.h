#pragma once

#include <opencv2/core.hpp>

namespace mirk {

// cv::resize with the same arguments, faster for shrinking CV_8UC1 images
// with INTER_AREA in both axes: exact 4x4 or 2x2 block means (or an area
// resize to two thirds) first, then one final area resize, or a copy when the
// pre-shrunk image already has the target size.
// - A `dsize` with a zero side is computed from fx and fy: trunc(cols * fx),
//   trunc(rows * fy), fy = 0 taking fx; with fx <= 0 or NaN nothing happens.
// - Other types, interpolations, or a target that enlarges in either axis go
//   to cv::resize; a target of the source's size is a copy, or nothing when
//   `dst` already holds the source's data.
// - `src` and `dst` may be the same object; `src` need not be continuous.
// Errors of cv::resize end the process through the library's error handler.
void fastAreaResize(const cv::Mat& src, cv::Mat& dst, cv::Size dsize, double fx, double fy,
                    int interpolation);

}  // namespace mirk
