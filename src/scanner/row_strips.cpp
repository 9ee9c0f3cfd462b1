#include "scanner/row_strips.h"

#include <algorithm>

#include <opencv2/core/utility.hpp>

namespace mirk {

namespace {

// Strips shorter than this cost more to hand out than they save.
constexpr int kMinStripRows = 16;
// A few strips per thread even out threads that start late.
constexpr int kStripsPerThread = 4;

}  // namespace

void forEachRowStrip(int rows, const std::function<void(int begin, int end)>& step) {
  if (rows <= 0) return;
  const int strips =
      std::clamp(rows / kMinStripRows, 1, kStripsPerThread * std::max(1, cv::getNumThreads()));
  cv::parallel_for_(
      cv::Range(0, rows), [&](const cv::Range& range) { step(range.start, range.end); },
      static_cast<double>(strips));
}

}  // namespace mirk
