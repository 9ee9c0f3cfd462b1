// The camera-frame entry points: NV21 to RGBA, RGBA to NV21 and the YUV
// resize, with odd sizes and padded strides. Every plane is allocated at its
// exact size; conversions must equal the per-pixel kernels row by row, and no
// byte outside the written pixels may change. Empty frames and null pointers
// are left out (the library answers them with its fatal line), and so are
// resize planes of zero pixels, which cv::resize refuses the same way.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/row_kernels.h"
#include "fuzz_input.h"
#include "mirk.h"

namespace {

constexpr uint8_t kFill = 0xA5;

struct Plane {
  unsigned rows, rowBytes, stride;
  std::vector<uint8_t> bytes;
  Plane(unsigned rows_, unsigned rowBytes_, unsigned pad)
      : rows(rows_), rowBytes(rowBytes_), stride(rows_ <= 1 ? rowBytes_ : rowBytes_ + pad),
        bytes(rows_ == 0 ? 0 : size_t{stride} * (rows_ - 1) + rowBytes_, kFill) {}
  uint8_t* row(unsigned r) { return bytes.data() + size_t{stride} * r; }
  unsigned strideArg() const { return rows <= 1 ? 0 : stride; }
  uint8_t* data() { return bytes.empty() ? nullptr : bytes.data(); }
};

void check(bool ok) {
  if (!ok) std::abort();
}

void nv21ToRgba(mirk::fuzz::FuzzInput& in) {
  const unsigned w = 1 + in.u16() % 300, h = 1 + in.u16() % 300;
  Plane y(h, w, in.u8() % 9), vu(h / 2, 2 * (w / 2), in.u8() % 9), rgba(h, 4 * w, in.u8() % 9);
  in.fill(y.bytes.data(), y.bytes.size());
  in.fill(vu.bytes.data(), vu.bytes.size());
  const Plane before = rgba;
  qzcommon_OXEGJHWLJa(y.data(), vu.data() ? vu.data() : y.data(), w, h, y.strideArg(),
                      vu.strideArg(), rgba.data(), rgba.strideArg());
  const std::vector<uint8_t> neutral(2 * (w / 2), 128);
  std::vector<uint8_t> expected(4 * size_t{w});
  for (unsigned r = 0; r < h; ++r) {
    const uint8_t* chroma = vu.rows == 0 ? neutral.data() : vu.row(std::min(r / 2, vu.rows - 1));
    std::copy(before.bytes.begin() + size_t{before.stride} * r,
              before.bytes.begin() + size_t{before.stride} * r + 4 * size_t{w}, expected.begin());
    mirk::nv21RowToRgbaReference(y.row(r), chroma, w, expected.data());
    check(std::equal(expected.begin(), expected.end(), rgba.row(r)));
    if (r + 1 < h) {
      check(std::all_of(rgba.row(r) + 4 * size_t{w}, rgba.row(r + 1),
                        [](uint8_t b) { return b == kFill; }));
    }
  }
}

void rgbaToNv21(mirk::fuzz::FuzzInput& in) {
  const unsigned w = 1 + in.u16() % 300, h = 1 + in.u16() % 300;
  Plane rgba(h, 4 * w, in.u8() % 9), y(h, w, in.u8() % 9), vu(h / 2, 2 * (w / 2), in.u8() % 9);
  in.fill(rgba.bytes.data(), rgba.bytes.size());
  const Plane yBefore = y, vuBefore = vu;
  qzcommon_3QHx3Ewwnl(rgba.data(), w, h, rgba.strideArg(), y.data(),
                      vu.data() ? vu.data() : y.data(), y.strideArg(), vu.strideArg());
  std::vector<uint8_t> expected(std::max(w, 2 * (w / 2)) + 2);
  for (unsigned r = 0; r < h; ++r) {
    if (r < 2 * (h / 2)) {
      mirk::rgbaRowToGrayReference(rgba.row(r), w, expected.data());
      check(std::equal(expected.begin(), expected.begin() + w, y.row(r)));
    } else {  // the last row of an odd height is not written
      check(std::equal(y.row(r), y.row(r) + w, yBefore.bytes.begin() + size_t{y.stride} * r));
    }
  }
  for (unsigned r = 0; r < vu.rows; ++r) {
    mirk::rgbaRowToVuReference(rgba.row(2 * r), w & ~1u, expected.data());
    check(std::equal(expected.begin(), expected.begin() + 2 * (w / 2), vu.row(r)));
  }
  // Padding between rows keeps its bytes.
  for (unsigned r = 0; r + 1 < y.rows; ++r)
    check(std::all_of(y.row(r) + w, y.row(r + 1), [](uint8_t b) { return b == kFill; }));
  for (unsigned r = 0; r + 1 < vu.rows; ++r)
    check(std::all_of(vu.row(r) + 2 * (w / 2), vu.row(r + 1), [](uint8_t b) { return b == kFill; }));
}

void yuvResize(mirk::fuzz::FuzzInput& in) {
  const unsigned sw = 2 + in.u16() % 400, sh = 2 + in.u16() % 400;
  const unsigned dw = 2 + in.u16() % 400, dh = 2 + in.u16() % 400;
  Plane sy(sh, sw, in.u8() % 9), svu(sh / 2, 2 * (sw / 2), in.u8() % 9);
  Plane dy(dh, dw, in.u8() % 9), dvu(dh / 2, 2 * (dw / 2), in.u8() % 9);
  in.fill(sy.bytes.data(), sy.bytes.size());
  in.fill(svu.bytes.data(), svu.bytes.size());
  qzcommon_xqO2U0T3wU(sy.data(), svu.data(), sw, sh, sy.strideArg(), svu.strideArg(), dy.data(),
                      dvu.data(), dw, dh, dy.strideArg(), dvu.strideArg());
  const int interpolation = dw > sw ? cv::INTER_LINEAR : cv::INTER_AREA;
  cv::Mat ey, evu;
  cv::resize(cv::Mat(sh, sw, CV_8UC1, sy.data(), sy.stride), ey, cv::Size(dw, dh), 0, 0,
             interpolation);
  cv::resize(cv::Mat(sh / 2, sw / 2, CV_8UC2, svu.data(), svu.stride), evu,
             cv::Size(dw / 2, dh / 2), 0, 0, interpolation);
  check(cv::norm(ey, cv::Mat(dh, dw, CV_8UC1, dy.data(), dy.stride), cv::NORM_INF) == 0);
  check(cv::norm(evu, cv::Mat(dh / 2, dw / 2, CV_8UC2, dvu.data(), dvu.stride), cv::NORM_INF) ==
        0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirk::fuzz::FuzzInput in(data, size);
  switch (in.u8() % 3) {
    case 0: nv21ToRgba(in); break;
    case 1: rgbaToNv21(in); break;
    default: yuvResize(in); break;
  }
  return 0;
}
