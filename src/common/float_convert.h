#pragma once

#include <climits>
#include <cmath>

namespace mirk {

// Float to int by truncation toward zero, NaN giving 0 and values beyond the
// int range saturating. A plain cast of such a value is undefined.
inline int truncateToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

inline int truncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

// Float to unsigned by truncation toward zero: NaN and negatives give 0,
// 4294967296 and more give 4294967295.
inline unsigned int truncateToUnsigned(float v) {
  if (!(v > 0.0f)) return 0;  // NaN, zero and negatives
  if (v >= 4294967296.0f) return UINT_MAX;
  return static_cast<unsigned int>(v);
}

// Double to float, rounding to nearest; beyond the float range the result is
// the infinity of that sign (a plain conversion would be undefined there).
inline float narrowToFloat(double v) {
  constexpr double kMax = 0x1.ffffffp127;  // FLT_MAX plus half an ulp: rounds to infinity
  if (v >= kMax) return INFINITY;
  if (v <= -kMax) return -INFINITY;
  return static_cast<float>(v);
}

}  // namespace mirk
