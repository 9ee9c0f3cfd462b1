#pragma once

#include <cstddef>

#include <opencv2/core/mat.hpp>

namespace mirk {

// Wraps a caller's buffer as a matrix header without copying or owning it.
// A stride of 0 means packed rows, and a single row ignores its stride; any
// other stride is passed to OpenCV, which rejects one shorter than a row.
// A null pointer for a non-empty plane fails OpenCV's own check.
inline cv::Mat borrowMat(unsigned int rows, unsigned int cols, int type, const void* data,
                         unsigned int stride) {
  const size_t step = (stride == 0 || rows <= 1) ? size_t{cv::Mat::AUTO_STEP} : size_t{stride};
  return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), type, const_cast<void*>(data),
                 step);
}

}  // namespace mirk
