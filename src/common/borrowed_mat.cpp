/*
 * Does the size checks in size_t before any narrowing to int, then builds a cv::Mat header over
 * the caller's memory.
 */
#include "common/borrowed_mat.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace mirk {

cv::Mat borrowMat(unsigned int rows, unsigned int cols, int type, const void* data,
                  unsigned int stride) {
  CV_Assert(rows <= INT_MAX && cols <= INT_MAX);
  const size_t pixelBytes = CV_ELEM_SIZE(type);
  // Dividing the limit avoids an overflowing product, and keeps PTRDIFF_MAX - rowBytes below from
  // wrapping.
  CV_Assert(cols <= PTRDIFF_MAX / pixelBytes);
  const size_t rowBytes = cols * pixelBytes;
  const bool packed = stride == 0 || rows <= 1;
  if (rows > 1) {
    // The last row must end inside the address space.
    const size_t step = packed ? rowBytes : size_t{stride};
    // A packed plane of zero columns has step 0, which must not reach the division.
    CV_Assert(step == 0 || rows - 1 <= (PTRDIFF_MAX - rowBytes) / step);
  }
  return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), type, const_cast<void*>(data),
                 packed ? size_t{cv::Mat::AUTO_STEP} : size_t{stride});
}

}  // namespace mirk
