#pragma once

#include <functional>

namespace mirk {

// Runs `step(begin, end)` on row strips that together cover rows 0..rows-1,
// in parallel on OpenCV's threads (cv::parallel_for_, so the thread count
// follows cv::setNumThreads; with one thread there is one strip, in order).
// Only for element-wise steps, where every output element depends on the
// inputs at its own position: a reduction or a neighbourhood operation split
// into strips would change its rounding or its borders.
void forEachRowStrip(int rows, const std::function<void(int begin, int end)>& step);

}  // namespace mirk
