// Block means with a vector loop (OpenCV 128-bit universal intrinsics) and a
// scalar tail of the same formula. Only adds, masks and shifts: the largest
// sum, 16 * 255 = 4080, fits a 16-bit lane.
#include "common/box_mean.h"

#include <cstddef>

#include <opencv2/core/hal/intrin.hpp>

namespace mirk {
namespace {

// A 4x4 block sums 16 bytes: its truncated mean is the sum >> 4.
constexpr int kMean4x4Bits = 4;
static_assert(1 << kMean4x4Bits == 4 * 4, "the shift divides by the block size");
// A 2x2 block: each row pair halved with truncation, (a + b) >> 1, then the
// two halves averaged rounding up, (top + bottom + 1) >> 1.
constexpr int kHalfBits = 1;
constexpr unsigned int kHalfRounding = 1u << (kHalfBits - 1);  // 1

#if CV_SIMD128
// Narrow lanes read as lanes of twice the width: the even element is the low
// half (lane & mask), the odd one the high half (lane >> bits).
constexpr int kByteBits = 8;
constexpr unsigned short kLowByte = (1u << kByteBits) - 1;      // 0x00FF
constexpr unsigned int kLowHalf = (1u << (2 * kByteBits)) - 1;  // 0xFFFF

// Sums of neighbouring byte pairs in 16-bit lanes: lane k = x[2k] + x[2k+1].
inline cv::v_uint16x8 pairSums(const cv::v_uint8x16& x) {
  const cv::v_uint16x8 w = cv::v_reinterpret_as_u16(x);
  return cv::v_add_wrap(w & cv::v_setall_u16(kLowByte), cv::v_shr<kByteBits>(w));
}

// Sums of neighbouring 16-bit pairs in 32-bit lanes.
inline cv::v_uint32x4 pairSums(const cv::v_uint16x8& x) {
  const cv::v_uint32x4 w = cv::v_reinterpret_as_u32(x);
  return (w & cv::v_setall_u32(kLowHalf)) + cv::v_shr<2 * kByteBits>(w);
}

// Truncated half of byte pairs in 16-bit lanes: lane k = (x[2k] + x[2k+1]) >> 1.
inline cv::v_uint16x8 pairHalves(const cv::v_uint8x16& x) {
  return cv::v_shr<kHalfBits>(pairSums(x));
}
#endif

inline unsigned char mean4x4(const unsigned char* r0, const unsigned char* r1,
                             const unsigned char* r2, const unsigned char* r3) {
  unsigned int sum = 0;
  for (int k = 0; k < 4; ++k) sum += r0[k] + r1[k] + r2[k] + r3[k];
  return static_cast<unsigned char>(sum >> kMean4x4Bits);
}

inline unsigned char mean2x2(const unsigned char* upper, const unsigned char* lower) {
  const unsigned int top = (upper[0] + upper[1]) >> kHalfBits;
  const unsigned int bottom = (lower[0] + lower[1]) >> kHalfBits;
  return static_cast<unsigned char>((top + bottom + kHalfRounding) >> kHalfBits);
}

}  // namespace

void boxMean4x4Row(const unsigned char* src, unsigned int srcStep, unsigned int n,
                   unsigned char* dst) {
  const unsigned char* r0 = src;
  const unsigned char* r1 = r0 + srcStep;
  const unsigned char* r2 = r1 + srcStep;
  const unsigned char* r3 = r2 + srcStep;
  unsigned int j = 0;
#if CV_SIMD128
  // 8 outputs (32 source columns) per step: byte pairs of the four rows into
  // 16-bit lanes, then neighbouring lanes into 32-bit block sums, >> 4.
  for (; n - j >= 8; j += 8, r0 += 32, r1 += 32, r2 += 32, r3 += 32) {
    cv::v_uint32x4 quads[2];
    for (int q = 0; q < 2; ++q) {
      const int o = 16 * q;
      const cv::v_uint16x8 s = cv::v_add_wrap(
          cv::v_add_wrap(pairSums(cv::v_load(r0 + o)), pairSums(cv::v_load(r1 + o))),
          cv::v_add_wrap(pairSums(cv::v_load(r2 + o)), pairSums(cv::v_load(r3 + o))));
      quads[q] = cv::v_shr<kMean4x4Bits>(pairSums(s));
    }
    cv::v_pack_store(dst + j, cv::v_pack(quads[0], quads[1]));
  }
#endif
  for (; j < n; ++j, r0 += 4, r1 += 4, r2 += 4, r3 += 4) dst[j] = mean4x4(r0, r1, r2, r3);
}

void boxMean2x2Row(const unsigned char* src, unsigned int srcStep, unsigned int n,
                   unsigned char* dst) {
  const unsigned char* upper = src;
  const unsigned char* lower = src + srcStep;
  unsigned int j = 0;
#if CV_SIMD128
  // 16 outputs (32 source columns) per step. Both halves are at most 255, so
  // their sum plus the rounding 1 fits the lane; the rounding narrowing
  // shift by 1 gives (top + bottom + 1) >> 1.
  for (; n - j >= 16; j += 16, upper += 32, lower += 32) {
    const cv::v_uint16x8 s0 =
        cv::v_add_wrap(pairHalves(cv::v_load(upper)), pairHalves(cv::v_load(lower)));
    const cv::v_uint16x8 s1 =
        cv::v_add_wrap(pairHalves(cv::v_load(upper + 16)), pairHalves(cv::v_load(lower + 16)));
    cv::v_store(dst + j, cv::v_rshr_pack<kHalfBits>(s0, s1));
  }
#endif
  for (; j < n; ++j, upper += 2, lower += 2) dst[j] = mean2x2(upper, lower);
}

void boxMean4x4(const unsigned char* src, unsigned int width, int height, unsigned int srcStep,
                unsigned char* dst, unsigned int dstStep) {
  const unsigned int n = width >> 2;
  for (int i = 0; i < height / 4; ++i)
    boxMean4x4Row(src + static_cast<size_t>(i) * 4 * srcStep, srcStep, n,
                  dst + static_cast<size_t>(i) * dstStep);
}

void boxMean2x2(const unsigned char* src, unsigned int width, int height, unsigned int srcStep,
                unsigned char* dst, unsigned int dstStep) {
  const unsigned int n = width >> 1;
  for (int i = 0; i < height / 2; ++i)
    boxMean2x2Row(src + static_cast<size_t>(i) * 2 * srcStep, srcStep, n,
                  dst + static_cast<size_t>(i) * dstStep);
}

}  // namespace mirk
