#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "common/job_list.h"

namespace mirk {

// NV21 to RGBA, one index per RGBA row. Index i writes RGBA row i only and
// reads Y row i and chroma row i/2. With an odd height the last row, which
// has no chroma row of its own, takes the last chroma row; a frame of one row
// has no chroma at all and is converted with V = U = 128 (grey).
class Nv21ToRgbaJob : public RowJob {
 public:
  Nv21ToRgbaJob(const cv::Mat& yPlane, const cv::Mat& vuPlane);
  void run(uint32_t index) override;

  cv::Mat yPlane;     // CV_8UC1, h x w
  cv::Mat vuPlane;    // CV_8UC2, h/2 x w/2
  cv::Mat rgbaImage;  // CV_8UC4, h x w; set before the run
};

// RGBA to NV21, one index per pair of image rows. Index i writes Y rows 2i
// and 2i + 1 and chroma row i only; the chroma pair j comes from the RGBA
// pixel (2i, 2j) alone. With an odd width the last column has no pair.
class RgbaToNv21Job : public RowJob {
 public:
  explicit RgbaToNv21Job(const cv::Mat& rgbaImage);
  void run(uint32_t index) override;

  cv::Mat rgbaImage;  // CV_8UC4, h x w
  cv::Mat vuPlane;    // CV_8UC2, h/2 x w/2; set before the run
  cv::Mat yPlane;     // CV_8UC1, h x w; set before the run
};

// Converts an NV21 frame into `rgba` (made h x w CV_8UC4 if it is not) on the
// worker pool; returns when every row is converted.
void convertNv21ToRgba(const cv::Mat& y, const cv::Mat& vu, cv::Mat& rgba);

// Converts an RGBA image into `y` and `vu` (made h x w CV_8UC1 and
// h/2 x w/2 CV_8UC2 if they are not) on the worker pool; returns when every
// pair of rows is converted. With an odd height the last Y row is not written.
void convertRgbaToNv21(const cv::Mat& rgba, cv::Mat& y, cv::Mat& vu);

}  // namespace mirk
