#pragma once

#include <opencv2/core/mat.hpp>

namespace mirk {

// Wraps a caller's buffer as a matrix header without copying or owning it.
// A stride of 0 means packed rows, and a single row ignores its stride; any
// other stride is passed to OpenCV, which rejects one shorter than a row.
// A null pointer for a non-empty plane fails OpenCV's own check. Sizes that a
// header cannot describe (a side beyond INT_MAX, a plane beyond the address
// space) fail an assertion too, so they end in the error handler.
cv::Mat borrowMat(unsigned int rows, unsigned int cols, int type, const void* data,
                  unsigned int stride);

}  // namespace mirk
