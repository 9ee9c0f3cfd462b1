// Row kernels, block means and fastAreaResize against their per-pixel
// formulas, on rows allocated at exactly the bytes each may touch.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/box_mean.h"
#include "common/fast_area_resize.h"
#include "common/row_kernels.h"
#include "fuzz_input.h"

namespace {

// fill does not advance the input position, so consecutive calls start from the same bytes.
std::vector<uint8_t> bytes(mirk::fuzz::FuzzInput& in, size_t n) {
  std::vector<uint8_t> v(n);
  in.fill(v.data(), n);
  return v;
}

// Vector comparison covers length as well as content; abort is what makes the fuzzer record the
// input as a crash.
void same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a != b) std::abort();
}

void rowKernels(mirk::fuzz::FuzzInput& in) {
  const unsigned w = in.u16() % 300;
  const unsigned pairs = w / 2;
  switch (in.u8() % 4) {
    case 0: {
      const auto src = bytes(in, 3 * size_t{w});
      std::vector<uint8_t> a(w), b(w);
      mirk::bgrRowToGray(src.data(), w, a.data());
      mirk::bgrRowToGrayReference(src.data(), w, b.data());
      same(a, b);
      break;
    }
    case 1: {
      const auto src = bytes(in, 4 * size_t{w});
      std::vector<uint8_t> a(w), b(w);
      mirk::rgbaRowToGray(src.data(), w, a.data());
      mirk::rgbaRowToGrayReference(src.data(), w, b.data());
      same(a, b);
      break;
    }
    case 2: {
      const auto src = bytes(in, 4 * size_t{w});
      // One pair per two pixels, rounded up: w = 5 needs 6 bytes, so the odd last column gets a
      // pair of its own.
      std::vector<uint8_t> a(2 * ((w + 1) / 2)), b(a.size());
      mirk::rgbaRowToVu(src.data(), w, a.data());
      mirk::rgbaRowToVuReference(src.data(), w, b.data());
      same(a, b);
      break;
    }
    default: {
      // Planes hold whole pairs only, while the kernels receive w itself. For w = 7 there are 6 Y
      // bytes, 6 chroma bytes and room for 6 pixels, so a kernel that touched the seventh would
      // leave its buffers.
      const auto y = bytes(in, 2 * size_t{pairs});
      const auto vu = bytes(in, 2 * size_t{pairs});
      std::vector<uint8_t> a(8 * size_t{pairs}), b(a.size());
      mirk::nv21RowToRgba(y.data(), vu.data(), w, a.data());
      mirk::nv21RowToRgbaReference(y.data(), vu.data(), w, b.data());
      same(a, b);
      break;
    }
  }
}

void blockMeans(mirk::fuzz::FuzzInput& in) {
  const unsigned n = in.u8() % 80;
  const bool four = in.u8() & 1;
  const unsigned rows = four ? 4 : 2, span = four ? 4 : 2;
  const unsigned step = span * n + in.u8() % 7;
  // The last row carries no padding: 4x4 blocks with n = 10 and 3 bytes of padding give step 43
  // and 3 * 43 + 40 = 169 bytes.
  const auto src = bytes(in, size_t{step} * (rows - 1) + span * n);
  std::vector<uint8_t> out(n);
  if (four) {
    mirk::boxMean4x4Row(src.data(), step, n, out.data());
  } else {
    mirk::boxMean2x2Row(src.data(), step, n, out.data());
  }
  for (unsigned j = 0; j < n; ++j) {
    unsigned expected;
    if (four) {
      unsigned sum = 0;
      for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) sum += src[size_t{r} * step + 4 * j + c];
      // Truncates: a sum of 31 gives 1.
      expected = sum >> 4;
    } else {
      const unsigned a = src[2 * j], b = src[2 * j + 1];
      const unsigned c = src[step + 2 * j], d = src[step + 2 * j + 1];
      // Each row's mean rounds down, then the mean of the two rounds up, so the arrangement
      // matters: rows (1, 1) and (0, 0) give 1, while (0, 1) and (0, 1) give 0. A plain sum
      // shifted by 2 would not match.
      expected = (((a + b) >> 1) + ((c + d) >> 1) + 1) >> 1;
    }
    if (out[j] != expected) std::abort();
  }
}

void areaResize(mirk::fuzz::FuzzInput& in) {
  const int w = 1 + in.u8() % 200, h = 1 + in.u8() % 200;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h));
  in.fill(pixels.data(), pixels.size());
  const cv::Mat src(h, w, CV_8UC1, pixels.data());
  const int factor = (in.u8() & 1) ? 4 : 2;
  const bool exact = in.u8() & 1;
  cv::Mat dst;
  // Sizes that are not multiples of the factor fall through to the general case even when exact is
  // set.
  if (exact && w % factor == 0 && h % factor == 0 && w / factor > 0 && h / factor > 0) {
    // Whole blocks: the result is the block means themselves.
    mirk::fastAreaResize(src, dst, cv::Size(w / factor, h / factor), 0, 0, cv::INTER_AREA);
    cv::Mat expected(h / factor, w / factor, CV_8UC1);
    if (factor == 4) {
      mirk::boxMean4x4(src.data, w, h, w, expected.data, expected.step);
    } else {
      mirk::boxMean2x2(src.data, w, h, w, expected.data, expected.step);
    }
    // Sizes are compared first because cv::norm raises an error on mismatched ones.
    if (dst.size() != expected.size() || cv::norm(dst, expected, cv::NORM_INF) != 0) std::abort();
    return;
  }
  // The target never exceeds the source on either side, so this only shrinks or keeps the size. No
  // expected pixels are computed here; only the result's shape and type are checked.
  const int dw = 1 + in.u8() % w, dh = 1 + in.u8() % h;
  mirk::fastAreaResize(src, dst, cv::Size(dw, dh), 0, 0, cv::INTER_AREA);
  if (dst.cols != dw || dst.rows != dh || dst.type() != CV_8UC1) std::abort();
}

}  // namespace

// The first byte picks the group and the rest feeds its fields. Empty input reads as zeros and
// runs the first row kernel with width 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirk::fuzz::FuzzInput in(data, size);
  switch (in.u8() % 3) {
    case 0: rowKernels(in); break;
    case 1: blockMeans(in); break;
    default: areaResize(in); break;
  }
  return 0;
}
