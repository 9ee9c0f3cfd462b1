// OpenCV's thread count for the scope of one benchmark.
#pragma once

#include <opencv2/core/utility.hpp>

namespace mirk::bench {

// OpenCV's own thread count, read at start-up before any benchmark changes it.
inline const int kOpenCvDefaultThreads = cv::getNumThreads();

// Runs OpenCV with `threads` threads (0: its default) until destroyed; other
// benchmarks of the program set their own count.
class OpenCvThreads {
 public:
  explicit OpenCvThreads(int threads) : saved_(cv::getNumThreads()) {
    cv::setNumThreads(threads > 0 ? threads : kOpenCvDefaultThreads);
  }
  ~OpenCvThreads() { cv::setNumThreads(saved_); }
  OpenCvThreads(const OpenCvThreads&) = delete;
  OpenCvThreads& operator=(const OpenCvThreads&) = delete;

 private:
  int saved_;
};

}  // namespace mirk::bench
