// Per-pixel paths only for now; the vector paths come with their tests.
#include "common/row_kernels.h"

#include <opencv2/core.hpp>

namespace mirk {

void bgrRowToGrayReference(const unsigned char* src, unsigned int width, unsigned char* gray) {
  for (unsigned int x = 0; x < width; ++x) {
    const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
    gray[x] = cv::saturate_cast<unsigned char>((29 * b + 150 * g + 77 * r + 128) >> 8);
  }
}
void bgrRowToGray(const unsigned char* src, unsigned int width, unsigned char* gray) {
  bgrRowToGrayReference(src, width, gray);
}

void rgbaRowToGrayReference(const unsigned char* rgba, unsigned int width, unsigned char* y) {
  for (unsigned int x = 0; x < width; ++x) {
    const int r = rgba[4 * x], g = rgba[4 * x + 1], b = rgba[4 * x + 2];
    y[x] = cv::saturate_cast<unsigned char>((77 * r + 150 * g + 29 * b + 128) >> 8);
  }
}
void rgbaRowToGray(const unsigned char* rgba, unsigned int width, unsigned char* y) {
  rgbaRowToGrayReference(rgba, width, y);
}

void rgbaRowToVuReference(const unsigned char* rgba, unsigned int width, unsigned char* vu) {
  for (unsigned int x = 0; x < width; x += 2) {
    const int r = rgba[4 * x], g = rgba[4 * x + 1], b = rgba[4 * x + 2];
    vu[x] = cv::saturate_cast<unsigned char>((128 * r - 107 * g - 21 * b + 32896) >> 8);
    vu[x + 1] = cv::saturate_cast<unsigned char>((-43 * r - 85 * g + 128 * b + 32896) >> 8);
  }
}
void rgbaRowToVu(const unsigned char* rgba, unsigned int width, unsigned char* vu) {
  rgbaRowToVuReference(rgba, width, vu);
}

void nv21RowToRgbaReference(const unsigned char* yRow, const unsigned char* vuRow,
                            unsigned int width, unsigned char* rgba) {
  for (unsigned int x = 0; x + 2 <= width; x += 2) {
    const int dv = vuRow[x] - 128, du = vuRow[x + 1] - 128;
    for (unsigned int i = x; i < x + 2; ++i) {
      const int y = yRow[i] * 64;
      rgba[4 * i] = cv::saturate_cast<unsigned char>((y + 90 * dv + 32) >> 6);
      rgba[4 * i + 1] = cv::saturate_cast<unsigned char>((y - 22 * du - 46 * dv + 32) >> 6);
      rgba[4 * i + 2] = cv::saturate_cast<unsigned char>((y + 113 * du + 32) >> 6);
      rgba[4 * i + 3] = 255;
    }
  }
}
void nv21RowToRgba(const unsigned char* yRow, const unsigned char* vuRow, unsigned int width,
                   unsigned char* rgba) {
  nv21RowToRgbaReference(yRow, vuRow, width, rgba);
}

}  // namespace mirk
