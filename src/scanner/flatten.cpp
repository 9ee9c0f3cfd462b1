// Gradient-domain flattening: small neighbour differences are removed from the
// gradient field and the image is rebuilt by a cosine-transform Poisson solve.
#include "scanner/flatten.h"

#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace mirk {

void flattenGradients(const cv::Mat& src, cv::Mat& dst, float threshold) {
  const int rows = src.rows;
  const int cols = src.cols;
  // cv::dct takes even sizes only.
  const int paddedRows = rows % 2 == 1 ? rows + 1 : rows;
  const int paddedCols = cols % 2 == 1 ? cols + 1 : cols;

  cv::Mat padded = cv::Mat::zeros(paddedRows, paddedCols, src.type());
  cv::Mat inside = padded(cv::Rect(0, 0, cols, rows));
  src.copyTo(inside);
  padded.convertTo(padded, CV_32F, 1.0, 0.0);

  cv::Mat field;
  buildGradientField(padded, field, threshold);
  cv::Mat solution;
  solvePoissonDct(field, solution);
  field.release();

  matchMeanStdDev(solution, padded);
  padded.release();
  solution.convertTo(solution, CV_8U, 1.0, 0.0);

  cv::Mat cropped;
  solution(cv::Rect(0, 0, cols, rows)).copyTo(cropped);
  dst = std::move(cropped);
}

void buildGradientField(const cv::Mat& padded, cv::Mat& field, float threshold) {
  field = cv::Mat::zeros(padded.size(), padded.type());
  // Correlation kernels, anchored on the middle element: each gives the pixel
  // minus one neighbour (right, left, below, above).
  const cv::Mat_<float> kernels[] = {
      (cv::Mat_<float>(1, 3) << 0, 1, -1),
      (cv::Mat_<float>(1, 3) << -1, 1, 0),
      (cv::Mat_<float>(3, 1) << 0, 1, -1),
      (cv::Mat_<float>(3, 1) << -1, 1, 0),
  };
  cv::Mat diff;
  for (const cv::Mat_<float>& kernel : kernels) {
    thresholdedDifference(padded, diff, kernel, threshold);
    cv::add(field, diff, field);
  }
}

void thresholdedDifference(const cv::Mat& src, cv::Mat& diff, const cv::Mat& kernel,
                           float threshold) {
  cv::filter2D(src, diff, src.depth(), kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT);
  const cv::Mat small = cv::abs(diff) <= static_cast<double>(threshold);
  const cv::Scalar zero(0, 0, 0, 0);
  if (small.channels() == 3) {
    // setTo takes a single-channel mask: clear each plane with its own.
    std::vector<cv::Mat> masks;
    std::vector<cv::Mat> planes;
    cv::split(small, masks);
    cv::split(diff, planes);
    for (int c = 0; c < 3; ++c) planes[c].setTo(zero, masks[c]);
    cv::merge(planes, diff);
  } else {
    diff.setTo(zero, small);
  }
}

void solvePoissonDct(const cv::Mat& field, cv::Mat& solution) {
  const int rows = field.rows;
  const int cols = field.cols;
  std::vector<cv::Mat> planes;
  cv::split(field, planes);
  std::vector<cv::Mat> solved(planes.size());

  std::vector<float> cosCols(static_cast<size_t>(cols));
  std::vector<float> cosRows(static_cast<size_t>(rows));
  fillCosineTable(cosCols.data(), cols, 1.0f);
  fillCosineTable(cosRows.data(), rows, 1.0f);
  // 2 - cos(pi k / W), the first subtraction of every denominator.
  std::vector<float> twoMinusCosCols(static_cast<size_t>(cols));
  for (int k = 0; k < cols; ++k) twoMinusCosCols[k] = 2.0f - cosCols[k];

  for (size_t c = 0; c < planes.size(); ++c) {
    cv::Mat& coefficients = planes[c];
    cv::dct(coefficients, coefficients, 0);
    cv::Mat& u = solved[c];
    u.create(rows, cols, CV_32F);
    // Divide by half the eigenvalue of the negated Laplacian for the basis
    // function (j, k): (2 - cos(pi k / W)) - cos(pi j / H). The constant term
    // (0, 0), the only zero eigenvalue, becomes 0.
    for (int j = 0; j < rows; ++j) {
      const float* g = coefficients.ptr<float>(j);
      float* out = u.ptr<float>(j);
      const float cosRow = cosRows[j];
      int k = 0;
      if (j == 0 && cols > 0) out[k++] = 0.0f;
      for (; k < cols; ++k) out[k] = (g[k] * 0.5f) / (twoMinusCosCols[k] - cosRow);
    }
    coefficients.release();
    cv::idct(u, u, 0);
  }
  cv::merge(solved, solution);
}

void fillCosineTable(float* table, int n, float scale) {
  constexpr float kPi = 3.1415927f;
  for (int i = 0; i < n; ++i) {
    const float angle = ((scale * kPi) * static_cast<float>(i)) / static_cast<float>(n);
    table[i] = std::cos(angle);
  }
}

void matchMeanStdDev(cv::Mat& image, const cv::Mat& reference) {
  cv::Scalar referenceMean, referenceStdDev, imageMean, imageStdDev;
  cv::meanStdDev(reference, referenceMean, referenceStdDev, cv::noArray());
  cv::meanStdDev(image, imageMean, imageStdDev, cv::noArray());

  // A channel without spread must come out as the reference's mean. OpenCV
  // divides floats by 0 as IEEE does (NaN for 0 / 0), so such a channel is
  // divided by 1 and then multiplied by 0 instead of by the reference's spread.
  cv::Scalar divisor = imageStdDev;
  cv::Scalar factor = referenceStdDev;
  for (int c = 0; c < 4; ++c) {
    if (divisor[c] == 0.0) {
      divisor[c] = 1.0;
      factor[c] = 0.0;
    }
  }
  image = image - imageMean;
  cv::divide(image, divisor, image, 1.0, -1);
  cv::multiply(image, factor, image, 1.0, -1);
  image = image + referenceMean;
}

}  // namespace mirk
