#include "common/camera_frames.h"

#include <algorithm>
#include <array>

#include "common/row_kernels.h"

namespace mirk {

namespace {

// An index is handed out only while it is less than 8 beyond the finished
// prefix.
constexpr int32_t kRowWindow = 8;
static_assert(kRowWindow <= RowJob::kMaxWindow);

// A chroma row of V = U = kChromaOffset (grey) for a frame without chroma,
// used a chunk of pixels at a time.
constexpr unsigned int kNeutralPixels = 256;
constexpr std::array<unsigned char, kNeutralPixels> kNeutralChroma = [] {
  std::array<unsigned char, kNeutralPixels> row{};
  for (unsigned char& byte : row) byte = kChromaOffset;
  return row;
}();

void nv21RowToRgbaNeutral(const unsigned char* yRow, unsigned int width, unsigned char* rgba) {
  for (unsigned int x = 0; x < width; x += kNeutralPixels) {
    nv21RowToRgba(yRow + x, kNeutralChroma.data(), std::min(kNeutralPixels, width - x),
                  rgba + 4 * size_t{x});
  }
}

}  // namespace

Nv21ToRgbaJob::Nv21ToRgbaJob(const cv::Mat& yPlane, const cv::Mat& vuPlane)
    : RowJob(yPlane.rows, kRowWindow), yPlane(yPlane), vuPlane(vuPlane) {}

void Nv21ToRgbaJob::run(uint32_t index) {
  const int row = static_cast<int>(index);
  const unsigned int width = static_cast<unsigned int>(yPlane.cols);
  const unsigned char* yRow = yPlane.ptr<unsigned char>(row);
  unsigned char* rgbaRow = rgbaImage.ptr<unsigned char>(row);
  if (vuPlane.rows == 0) {
    nv21RowToRgbaNeutral(yRow, width, rgbaRow);
    return;
  }
  const int chromaRow = std::min(row / 2, vuPlane.rows - 1);
  nv21RowToRgba(yRow, vuPlane.ptr<unsigned char>(chromaRow), width, rgbaRow);
}

RgbaToNv21Job::RgbaToNv21Job(const cv::Mat& rgbaImage)
    : RowJob(rgbaImage.rows / 2, kRowWindow), rgbaImage(rgbaImage) {}

void RgbaToNv21Job::run(uint32_t index) {
  const int row = 2 * static_cast<int>(index);
  const unsigned int width = static_cast<unsigned int>(rgbaImage.cols);
  const unsigned char* top = rgbaImage.ptr<unsigned char>(row);
  const unsigned char* bottom = rgbaImage.ptr<unsigned char>(row + 1);
  rgbaRowToGray(top, width, yPlane.ptr<unsigned char>(row));
  rgbaRowToGray(bottom, width, yPlane.ptr<unsigned char>(row + 1));
  // The even width: one pair for each of the width/2 pairs of the chroma row.
  rgbaRowToVu(top, width & ~1u, vuPlane.ptr<unsigned char>(static_cast<int>(index)));
}

void convertNv21ToRgba(const cv::Mat& y, const cv::Mat& vu, cv::Mat& rgba) {
  Nv21ToRgbaJob job(y, vu);
  rgba.create(y.size(), CV_8UC4);
  job.rgbaImage = rgba;
  JobList list;
  list.add(&job);
  list.run();
}

void convertRgbaToNv21(const cv::Mat& rgba, cv::Mat& y, cv::Mat& vu) {
  RgbaToNv21Job job(rgba);
  y.create(rgba.size(), CV_8UC1);
  vu.create(rgba.rows / 2, rgba.cols / 2, CV_8UC2);
  job.yPlane = y;
  job.vuPlane = vu;
  JobList list;
  list.add(&job);
  list.run();
}

}  // namespace mirk
