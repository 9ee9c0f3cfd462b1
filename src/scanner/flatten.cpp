// Gradient-domain flattening: small neighbour differences are removed from the
// gradient field and the image is rebuilt by a cosine-transform Poisson solve.
#include "scanner/flatten.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "scanner/row_strips.h"

namespace mirk {

namespace {

// Keeps a difference whose magnitude exceeds the threshold, else 0.
inline float keepLarge(float d, float threshold) {
  return std::fabs(d) <= threshold ? 0.0f : d;
}

// One row of the gradient field: for each element, the thresholded
// differences towards the right, left, lower and upper neighbours, added in
// that order to 0. A neighbour beyond the image is the mirrored edge pixel
// (BORDER_REFLECT), so its difference is 0. This is the sum of the four
// thresholdedDifference images element by element: each difference a - b is
// one rounding, as in cv::filter2D with a kernel of one 1 and one -1.
// `length` = columns x channels; `above` and `below` may be `row` itself.
void gradientFieldRow(const float* row, const float* above, const float* below, int length,
                      int channels, float threshold, float* out) {
  // A missing neighbour is the element itself: its difference c - c is 0 for
  // every finite c, as the mirrored border gives.
  const auto element = [&](int i, int left, int right) {
    const float c = row[i];
    float g = 0.0f;
    g += keepLarge(c - row[right], threshold);
    g += keepLarge(c - row[left], threshold);
    g += keepLarge(c - below[i], threshold);
    g += keepLarge(c - above[i], threshold);
    out[i] = g;
  };
  const int first = std::min(channels, length);
  const int last = std::max(first, length - channels);  // the last column starts here
  for (int i = 0; i < first; ++i) element(i, i, i + channels < length ? i + channels : i);
  int i = first;
#if CV_SIMD128
  // Subtraction, magnitude and comparison are exact in every lane (ARMv7 NEON
  // flushes subnormal values, which 8-bit input never produces).
  const cv::v_float32x4 t = cv::v_setall_f32(threshold);
  const cv::v_float32x4 zero = cv::v_setzero_f32();
  const auto keep = [&](const cv::v_float32x4& d) {
    return cv::v_select(cv::v_abs(d) <= t, zero, d);
  };
  for (; i + 4 <= last; i += 4) {
    const cv::v_float32x4 c = cv::v_load(row + i);
    cv::v_float32x4 g = zero + keep(c - cv::v_load(row + i + channels));
    g = g + keep(c - cv::v_load(row + i - channels));
    g = g + keep(c - cv::v_load(below + i));
    g = g + keep(c - cv::v_load(above + i));
    cv::v_store(out + i, g);
  }
#endif
  for (; i < last; ++i) element(i, i - channels, i + channels);
  for (i = last; i < length; ++i) element(i, i >= channels ? i - channels : i, i);
}

// Divides each cosine coefficient (j, k) of `plane` by half the eigenvalue of
// the negated Laplacian for its basis function: (2 - cos(pi k / W)) -
// cos(pi j / H). The constant term (0, 0), the only zero eigenvalue, becomes 0.
void divideByEigenvalues(cv::Mat& plane, const float* twoMinusCosCols, const float* cosRows) {
  const int rows = plane.rows;
  const int cols = plane.cols;
  for (int j = 0; j < rows; ++j) {
    float* g = plane.ptr<float>(j);
    const float cosRow = cosRows[j];
    int k = 0;
    if (j == 0 && cols > 0) g[k++] = 0.0f;
#if CV_SIMD128 && (!CV_NEON || defined(__aarch64__))
    // Vector division is exact here; ARMv7 NEON only has a reciprocal
    // estimate, so that target keeps the scalar loop.
    const cv::v_float32x4 half = cv::v_setall_f32(0.5f);
    const cv::v_float32x4 cosRowV = cv::v_setall_f32(cosRow);
    for (; k + 4 <= cols; k += 4) {
      const cv::v_float32x4 denominator = cv::v_load(twoMinusCosCols + k) - cosRowV;
      cv::v_store(g + k, (cv::v_load(g + k) * half) / denominator);
    }
#endif
    for (; k < cols; ++k) g[k] = (g[k] * 0.5f) / (twoMinusCosCols[k] - cosRow);
  }
}

}  // namespace

void flattenGradients(const cv::Mat& src, cv::Mat& dst, float threshold) {
  const int rows = src.rows;
  const int cols = src.cols;
  // cv::dct takes even sizes only.
  const int paddedRows = rows % 2 == 1 ? rows + 1 : rows;
  const int paddedCols = cols % 2 == 1 ? cols + 1 : cols;

  // The padded float image: 8-bit values convert exactly.
  cv::Mat padded;
  if (paddedRows == rows && paddedCols == cols) {
    padded.create(rows, cols, CV_32FC(src.channels()));
  } else {
    padded = cv::Mat::zeros(paddedRows, paddedCols, CV_32FC(src.channels()));
  }
  const cv::Mat inside = padded(cv::Rect(0, 0, cols, rows));
  forEachRowStrip(rows, [&](int begin, int end) {
    cv::Mat strip = inside.rowRange(begin, end);
    src.rowRange(begin, end).convertTo(strip, CV_32F, 1.0, 0.0);
  });

  // The solution takes the field's place: the solve reads the field only
  // before it writes the solution. The padded image is needed for its
  // statistics only once the field is built.
  cv::Mat solution;
  buildGradientField(padded, solution, threshold);
  cv::Scalar paddedMean, paddedStdDev;
  cv::meanStdDev(padded, paddedMean, paddedStdDev, cv::noArray());
  padded.release();
  solvePoissonDct(solution, solution);
  matchMeanStdDev(solution, paddedMean, paddedStdDev);

  // Rounded to nearest and saturated to 0..255, cropped to the input's size.
  cv::Mat result(rows, cols, CV_8UC(src.channels()));
  forEachRowStrip(rows, [&](int begin, int end) {
    cv::Mat strip = result.rowRange(begin, end);
    solution(cv::Rect(0, begin, cols, end - begin)).convertTo(strip, CV_8U, 1.0, 0.0);
  });
  dst = std::move(result);
}

void buildGradientField(const cv::Mat& padded, cv::Mat& field, float threshold) {
  CV_Assert(padded.depth() == CV_32F);
  field.create(padded.size(), padded.type());
  const int rows = padded.rows;
  const int length = padded.cols * padded.channels();
  // Each row of the field reads three rows of the padded image and writes
  // only its own: strips give the same bytes as one pass.
  forEachRowStrip(rows, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      gradientFieldRow(padded.ptr<float>(y), padded.ptr<float>(y > 0 ? y - 1 : 0),
                       padded.ptr<float>(y + 1 < rows ? y + 1 : y), length, padded.channels(),
                       threshold, field.ptr<float>(y));
    }
  });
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
  const int channels = field.channels();
  solution.create(rows, cols, field.type());

  std::vector<float> cosCols(static_cast<size_t>(cols));
  std::vector<float> cosRows(static_cast<size_t>(rows));
  fillCosineTable(cosCols.data(), cols, 1.0f);
  fillCosineTable(cosRows.data(), rows, 1.0f);
  // 2 - cos(pi k / W), the first subtraction of every denominator.
  std::vector<float> twoMinusCosCols(static_cast<size_t>(cols));
  for (int k = 0; k < cols; ++k) twoMinusCosCols[k] = 2.0f - cosCols[k];

  // Each plane is taken out of the field, turned into its solution in place
  // (coefficient (j, k) of the solution depends on coefficient (j, k) of the
  // field only) and put back into the solution. The planes are independent and
  // solved side by side on OpenCV's threads; reading channel c of the field and
  // writing channel c of the solution touch no byte of another channel, so the
  // two may share pixels.
  cv::parallel_for_(
      cv::Range(0, channels),
      [&](const cv::Range& range) {
        cv::Mat plane;
        for (int c = range.start; c < range.end; ++c) {
          cv::extractChannel(field, plane, c);
          cv::dct(plane, plane, 0);
          divideByEigenvalues(plane, twoMinusCosCols.data(), cosRows.data());
          cv::idct(plane, plane, 0);
          cv::insertChannel(plane, solution, c);
        }
      },
      static_cast<double>(channels));
}

void fillCosineTable(float* table, int n, float scale) {
  constexpr float kPi = 3.1415927f;
  for (int i = 0; i < n; ++i) {
    const float angle = ((scale * kPi) * static_cast<float>(i)) / static_cast<float>(n);
    table[i] = std::cos(angle);
  }
}

void matchMeanStdDev(cv::Mat& image, const cv::Mat& reference) {
  cv::Scalar referenceMean, referenceStdDev;
  cv::meanStdDev(reference, referenceMean, referenceStdDev, cv::noArray());
  matchMeanStdDev(image, referenceMean, referenceStdDev);
}

void matchMeanStdDev(cv::Mat& image, const cv::Scalar& referenceMean,
                     const cv::Scalar& referenceStdDev) {
  cv::Scalar imageMean, imageStdDev;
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
  // The four element-wise steps, one strip at a time.
  forEachRowStrip(image.rows, [&](int begin, int end) {
    cv::Mat strip = image.rowRange(begin, end);
    strip = strip - imageMean;
    cv::divide(strip, divisor, strip, 1.0, -1);
    cv::multiply(strip, factor, strip, 1.0, -1);
    strip = strip + referenceMean;
  });
}

}  // namespace mirk
