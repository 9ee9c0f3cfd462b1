#include "common/camera_frames.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "common/row_kernels.h"

namespace mirk {
namespace {

constexpr uint8_t kFill = 0xA5;

// Rows of `image` that differ from `before`.
std::vector<int> changedRows(const cv::Mat& before, const cv::Mat& image) {
  std::vector<int> rows;
  for (int r = 0; r < image.rows; ++r) {
    if (cv::countNonZero(before.row(r).reshape(1) != image.row(r).reshape(1)) != 0) {
      rows.push_back(r);
    }
  }
  return rows;
}

// Each index writes only its own rows, which is what lets the workers run
// indices at once; the jobs are built with a window of 8 and no chain.
TEST(CameraFrames, EachIndexWritesOnlyItsOwnRows) {
  constexpr int w = 9, h = 7;  // odd both ways
  cv::RNG rng(3);
  cv::Mat y(h, w, CV_8UC1), vu(h / 2, w / 2, CV_8UC2), rgba(h, w, CV_8UC4);
  rng.fill(y, cv::RNG::UNIFORM, 0, 256);
  rng.fill(vu, cv::RNG::UNIFORM, 0, 256);
  rng.fill(rgba, cv::RNG::UNIFORM, 0, 256);

  Nv21ToRgbaJob toRgba(y, vu);
  EXPECT_EQ(toRgba.total, h);
  RgbaToNv21Job toNv21(rgba);
  EXPECT_EQ(toNv21.total, h / 2);
  for (const RowJob* job : {static_cast<const RowJob*>(&toRgba), static_cast<const RowJob*>(&toNv21)}) {
    EXPECT_EQ(job->window, 8);
    EXPECT_EQ(job->upstream, nullptr);
    EXPECT_EQ(job->downstream, nullptr);
    EXPECT_EQ(job->lag, 0);
  }

  for (int i = 0; i < h; ++i) {
    toRgba.rgbaImage = cv::Mat(h, w, CV_8UC4, cv::Scalar::all(kFill));
    const cv::Mat before = toRgba.rgbaImage.clone();
    toRgba.run(static_cast<uint32_t>(i));
    EXPECT_EQ(changedRows(before, toRgba.rgbaImage), std::vector<int>{i}) << "index " << i;
    // Rows 2r and 2r + 1 share chroma row r; the odd last row takes the last.
    std::vector<uint8_t> expected(4 * w, kFill);
    nv21RowToRgbaReference(y.ptr(i), vu.ptr(std::min(i / 2, h / 2 - 1)), w, expected.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), toRgba.rgbaImage.ptr(i)))
        << "index " << i;
  }

  for (int i = 0; i < h / 2; ++i) {
    toNv21.yPlane = cv::Mat(h, w, CV_8UC1, cv::Scalar::all(kFill));
    toNv21.vuPlane = cv::Mat(h / 2, w / 2, CV_8UC2, cv::Scalar::all(kFill));
    const cv::Mat yBefore = toNv21.yPlane.clone(), vuBefore = toNv21.vuPlane.clone();
    toNv21.run(static_cast<uint32_t>(i));
    EXPECT_EQ(changedRows(yBefore, toNv21.yPlane), (std::vector<int>{2 * i, 2 * i + 1}))
        << "index " << i;
    EXPECT_EQ(changedRows(vuBefore, toNv21.vuPlane), std::vector<int>{i}) << "index " << i;
  }
}

}  // namespace
}  // namespace mirk
