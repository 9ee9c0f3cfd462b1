// Fixed-point row kernels. Each kernel runs its vector loop over whole groups
// of 16 pixels, then finishes the row with the per-pixel loop of its
// reference, so both paths share one formula per output byte.
//
// The vector loops use OpenCV's 128-bit universal intrinsics: NEON on ARMv7,
// SSE on x86-64. Every intermediate fits a 16-bit lane, as noted per kernel.
#include "common/row_kernels.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

namespace mirk {
namespace {

// Grey and chroma weights carry eight fractional bits; adding the half before
// the >> 8 rounds to nearest.
constexpr int kWeightBits = 8;
constexpr int kWeightHalf = 1 << (kWeightBits - 1);  // 128

// Grey weights: BT.601 luma 0.299, 0.587, 0.114 times 256, rounded: 77
// (76.544), 150 (150.272), 29 (29.184). They sum to 256, so the sum is at most
// 255 * 256 = 65280, 65408 with the half: it fits an unsigned 16-bit lane and
// the result never exceeds 255.
constexpr int kGreyR = 77, kGreyG = 150, kGreyB = 29;
static_assert(kGreyR + kGreyG + kGreyB == 1 << kWeightBits, "grey weights sum to one");
static_assert(255 * (kGreyR + kGreyG + kGreyB) + kWeightHalf <= 0xFFFF, "grey sum fits 16 bits");

// Chroma: full-range BT.601 colour differences times 256, rounded:
// V = 0.5 R - 0.418688 G - 0.081312 B gives 128, 107 (107.184), 21 (20.816);
// U = -0.168736 R - 0.331264 G + 0.5 B gives 43 (43.196), 85 (84.804), 128.
// The two subtracted weights of each sum to 128, so a grey pixel gives the
// offset exactly. Each numerator is 128*c0 - a*c1 - b*c2 + 32896 with
// a + b = 128, so it lies in 256..65536 and the result in 1..256 before the
// clamp. 32896 = 128 * 256 (offset 128) + 128 (rounding half).
constexpr int kVr = 128, kVg = 107, kVb = 21;
constexpr int kUr = 43, kUg = 85, kUb = 128;
static_assert(kVg + kVb == kVr && kUr + kUg == kUb, "chroma weights cancel on grey");
constexpr int kChromaBias = (kChromaOffset << kWeightBits) + kWeightHalf;  // 32896

// Inverse: full-range BT.601 in six fractional bits, R = Y + 1.402 dV,
// G = Y - 0.344136 dU - 0.714136 dV, B = Y + 1.772 dU, the weights times 64,
// rounded: 90 (89.728), 22 (22.025), 46 (45.705), 113 (113.408); +32 rounds
// the >> 6.
// With 64*Y in 0..16320 and d = V - 128 or U - 128 in -128..127, every sum
// lies within -14464..30671 before the rounding, a signed 16-bit lane.
constexpr int kRgbBits = 6;
constexpr int kRgbHalf = 1 << (kRgbBits - 1);  // 32
constexpr int kRv = 90, kGu = 22, kGv = 46, kBu = 113;
// The vector path's per-pair constants: the rounding half 32 with the -128 of
// dV and dU folded in. With V, U in 0..255 the sums stay within
// -11488..11462 (R), -8604..8736 (G), -14432..14383 (B).
constexpr int kRBias = kRgbHalf - kChromaOffset * kRv;
constexpr int kGBias = kRgbHalf + kChromaOffset * (kGu + kGv);
constexpr int kBBias = kRgbHalf - kChromaOffset * kBu;

constexpr unsigned char kOpaque = 255;

inline unsigned char clampByte(int v) { return cv::saturate_cast<unsigned char>(v); }

void bgrPixelsToGray(const unsigned char* src, unsigned int count, unsigned char* gray) {
  for (unsigned int x = 0; x < count; ++x, src += 3)
    gray[x] = clampByte((kGreyB * src[0] + kGreyG * src[1] + kGreyR * src[2] + kWeightHalf) >>
                        kWeightBits);
}

void rgbaPixelsToGray(const unsigned char* rgba, unsigned int count, unsigned char* y) {
  for (unsigned int x = 0; x < count; ++x, rgba += 4)
    y[x] = clampByte((kGreyR * rgba[0] + kGreyG * rgba[1] + kGreyB * rgba[2] + kWeightHalf) >>
                     kWeightBits);
}

// One V, U pair per even pixel of `count`; an odd count ends with a pair of
// the last pixel.
void rgbaPixelsToVu(const unsigned char* rgba, unsigned int count, unsigned char* vu) {
  const unsigned int pairs = count / 2 + (count & 1u);
  for (unsigned int j = 0; j < pairs; ++j, rgba += 8, vu += 2) {
    const int r = rgba[0], g = rgba[1], b = rgba[2];
    vu[0] = clampByte((kVr * r - kVg * g - kVb * b + kChromaBias) >> kWeightBits);
    vu[1] = clampByte((-kUr * r - kUg * g + kUb * b + kChromaBias) >> kWeightBits);
  }
}

// Whole pairs of `count` only; both pixels of a pair share its V, U.
void nv21PixelsToRgba(const unsigned char* yRow, const unsigned char* vuRow, unsigned int count,
                      unsigned char* rgba) {
  const unsigned int pairs = count / 2;
  for (unsigned int j = 0; j < pairs; ++j, yRow += 2, vuRow += 2) {
    const int dv = vuRow[0] - kChromaOffset, du = vuRow[1] - kChromaOffset;
    for (int i = 0; i < 2; ++i, rgba += 4) {
      const int y = yRow[i] << kRgbBits;
      rgba[0] = clampByte((y + kRv * dv + kRgbHalf) >> kRgbBits);
      rgba[1] = clampByte((y - kGu * du - kGv * dv + kRgbHalf) >> kRgbBits);
      rgba[2] = clampByte((y + kBu * du + kRgbHalf) >> kRgbBits);
      rgba[3] = kOpaque;
    }
  }
}

#if CV_SIMD128
constexpr unsigned int kGroup = 16;  // pixels per vector step

// A byte pair read as one 16-bit lane: the first byte is lane & kLowByte, the
// second lane >> kByteBits.
constexpr int kByteBits = 8;
constexpr unsigned short kLowByte = (1u << kByteBits) - 1;  // 0x00FF

// 16 grey bytes from three channel vectors c0, c1, c2 with weights w0, w1, w2:
// widening 8x8->16-bit products, 16-bit sums (no lane exceeds 65280), one
// rounding narrowing shift by 8 with unsigned saturation.
inline cv::v_uint8x16 weightedGrey(const cv::v_uint8x16& c0, const cv::v_uint8x16& c1,
                                   const cv::v_uint8x16& c2, unsigned char w0, unsigned char w1,
                                   unsigned char w2) {
  static_assert(kGreyR <= 255 && kGreyG <= 255 && kGreyB <= 255, "grey weights fit byte lanes");
  cv::v_uint16x8 a0, a1, b0, b1, c0w, c1w;
  cv::v_mul_expand(c0, cv::v_setall_u8(w0), a0, a1);
  cv::v_mul_expand(c1, cv::v_setall_u8(w1), b0, b1);
  cv::v_mul_expand(c2, cv::v_setall_u8(w2), c0w, c1w);
  return cv::v_rshr_pack<kWeightBits>(cv::v_add_wrap(cv::v_add_wrap(a0, b0), c0w),
                                      cv::v_add_wrap(cv::v_add_wrap(a1, b1), c1w));
}
#endif

}  // namespace

void bgrRowToGrayReference(const unsigned char* src, unsigned int width, unsigned char* gray) {
  bgrPixelsToGray(src, width, gray);
}

void bgrRowToGray(const unsigned char* src, unsigned int width, unsigned char* gray) {
#if CV_SIMD128
  for (unsigned int n = width / kGroup; n > 0; --n, src += 3 * kGroup, gray += kGroup) {
    cv::v_uint8x16 b, g, r;
    cv::v_load_deinterleave(src, b, g, r);
    cv::v_store(gray, weightedGrey(b, g, r, kGreyB, kGreyG, kGreyR));
  }
  width %= kGroup;
#endif
  bgrPixelsToGray(src, width, gray);
}

void rgbaRowToGrayReference(const unsigned char* rgba, unsigned int width, unsigned char* y) {
  rgbaPixelsToGray(rgba, width, y);
}

void rgbaRowToGray(const unsigned char* rgba, unsigned int width, unsigned char* y) {
#if CV_SIMD128
  for (unsigned int n = width / kGroup; n > 0; --n, rgba += 4 * kGroup, y += kGroup) {
    cv::v_uint8x16 r, g, b, a;
    cv::v_load_deinterleave(rgba, r, g, b, a);
    cv::v_store(y, weightedGrey(r, g, b, kGreyR, kGreyG, kGreyB));
  }
  width %= kGroup;
#endif
  rgbaPixelsToGray(rgba, width, y);
}

void rgbaRowToVuReference(const unsigned char* rgba, unsigned int width, unsigned char* vu) {
  rgbaPixelsToVu(rgba, width, vu);
}

void rgbaRowToVu(const unsigned char* rgba, unsigned int width, unsigned char* vu) {
#if CV_SIMD128
  // 16 pixels give 8 pairs. Read as 16-bit lanes, the low byte of each
  // channel lane is the even pixel's value. Each sum starts at 32768 (the
  // bias without its rounding half, which the narrowing shift adds) and
  // stays within 128..65408 after every step; the shift saturates 256 to 255.
  // The weight 128 of V's R and of U's B is a shift by 7.
  constexpr int kHalfWeightBits = 7;
  static_assert(kVr == 1 << kHalfWeightBits && kUb == kVr, "128 is a shift");
  constexpr int kStart = kChromaBias - kWeightHalf;  // 32768
  static_assert(kStart + 255 * kVr <= 0xFFFF && kStart - 255 * (kVg + kVb) >= 0 &&
                    kStart + 255 * kUb <= 0xFFFF && kStart - 255 * (kUr + kUg) >= 0,
                "no chroma lane wraps");
  const cv::v_uint16x8 lowByte = cv::v_setall_u16(kLowByte);
  const cv::v_uint16x8 bias = cv::v_setall_u16(kStart);
  for (unsigned int n = width / kGroup; n > 0; --n, rgba += 4 * kGroup, vu += kGroup) {
    cv::v_uint8x16 r8, g8, b8, a8;
    cv::v_load_deinterleave(rgba, r8, g8, b8, a8);
    const cv::v_uint16x8 r = cv::v_reinterpret_as_u16(r8) & lowByte;
    const cv::v_uint16x8 g = cv::v_reinterpret_as_u16(g8) & lowByte;
    const cv::v_uint16x8 b = cv::v_reinterpret_as_u16(b8) & lowByte;
    const cv::v_uint16x8 v =
        cv::v_sub_wrap(cv::v_sub_wrap(cv::v_add_wrap(bias, cv::v_shl<kHalfWeightBits>(r)),
                                      cv::v_mul_wrap(g, cv::v_setall_u16(kVg))),
                       cv::v_mul_wrap(b, cv::v_setall_u16(kVb)));
    const cv::v_uint16x8 u =
        cv::v_sub_wrap(cv::v_sub_wrap(cv::v_add_wrap(bias, cv::v_shl<kHalfWeightBits>(b)),
                                      cv::v_mul_wrap(g, cv::v_setall_u16(kUg))),
                       cv::v_mul_wrap(r, cv::v_setall_u16(kUr)));
    // [V0..V7 U0..U7] -> V0 U0 V1 U1 ... V7 U7.
    const cv::v_uint8x16 packed = cv::v_rshr_pack<kWeightBits>(v, u);
    cv::v_uint8x16 pairs, unused;
    cv::v_zip(packed, cv::v_rotate_right<8>(packed), pairs, unused);
    cv::v_store(vu, pairs);
  }
  width %= kGroup;
#endif
  rgbaPixelsToVu(rgba, width, vu);
}

void nv21RowToRgbaReference(const unsigned char* yRow, const unsigned char* vuRow,
                            unsigned int width, unsigned char* rgba) {
  nv21PixelsToRgba(yRow, vuRow, width, rgba);
}

void nv21RowToRgba(const unsigned char* yRow, const unsigned char* vuRow, unsigned int width,
                   unsigned char* rgba) {
#if CV_SIMD128
  // 64*Y is a multiple of 64, so (64*Y + c + 32) >> 6 = Y + ((c + 32) >> 6)
  // for every chroma term c: each channel is Y plus a per-pair offset q,
  // clamped. q is computed once per pair in signed 16-bit lanes, with the
  // -128 of dV and dU folded into a constant; then, split into max(q, 0) and
  // max(-q, 0) (both at most 226, one of them 0), it is applied to Y by a
  // saturating byte add and a saturating byte subtract, which clamp exactly
  // as the formula does. 16 pixels use 8 V, U pairs.
  const cv::v_uint16x8 lowByte = cv::v_setall_u16(kLowByte);
  const cv::v_int16x8 zero = cv::v_setzero_s16();
  const cv::v_uint8x16 alpha = cv::v_setall_u8(kOpaque);
  for (unsigned int n = width / kGroup; n > 0;
       --n, yRow += kGroup, vuRow += kGroup, rgba += 4 * kGroup) {
    const cv::v_uint16x8 vu16 = cv::v_reinterpret_as_u16(cv::v_load(vuRow));
    const cv::v_int16x8 v = cv::v_reinterpret_as_s16(vu16 & lowByte);
    const cv::v_int16x8 u = cv::v_reinterpret_as_s16(cv::v_shr<kByteBits>(vu16));
    const cv::v_int16x8 rq = cv::v_shr<kRgbBits>(
        cv::v_add_wrap(cv::v_mul_wrap(v, cv::v_setall_s16(kRv)), cv::v_setall_s16(kRBias)));
    const cv::v_int16x8 gq = cv::v_shr<kRgbBits>(
        cv::v_add_wrap(cv::v_add_wrap(cv::v_mul_wrap(u, cv::v_setall_s16(-kGu)),
                                      cv::v_mul_wrap(v, cv::v_setall_s16(-kGv))),
                       cv::v_setall_s16(kGBias)));
    const cv::v_int16x8 bq = cv::v_shr<kRgbBits>(
        cv::v_add_wrap(cv::v_mul_wrap(u, cv::v_setall_s16(kBu)), cv::v_setall_s16(kBBias)));
    // Per pair, then per pixel: [R0..R7 G0..G7] -> R0 R0 .. R7 R7, G0 G0 .. G7 G7.
    cv::v_uint8x16 rUp, gUp, rDown, gDown, bUp, bDown;
    const cv::v_uint8x16 rgUp = cv::v_pack_u(rq, gq);
    const cv::v_uint8x16 rgDown = cv::v_pack_u(cv::v_sub_wrap(zero, rq), cv::v_sub_wrap(zero, gq));
    const cv::v_uint8x16 bUpDown = cv::v_pack_u(bq, cv::v_sub_wrap(zero, bq));
    cv::v_zip(rgUp, rgUp, rUp, gUp);
    cv::v_zip(rgDown, rgDown, rDown, gDown);
    cv::v_zip(bUpDown, bUpDown, bUp, bDown);
    const cv::v_uint8x16 y = cv::v_load(yRow);
    // On 8-bit lanes + and - saturate.
    cv::v_store_interleave(rgba, (y + rUp) - rDown, (y + gUp) - gDown, (y + bUp) - bDown, alpha);
  }
  width %= kGroup;
#endif
  nv21PixelsToRgba(yRow, vuRow, width, rgba);
}

}  // namespace mirk
