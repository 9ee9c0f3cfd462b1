#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mirk::fuzz {

// Reads little-endian fields from the front of a fuzz input; past its end
// every field reads as 0. What is left after the fields feeds pixel data.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }

  // Fills `out` with the remaining bytes, repeated; zeros when none remain.
  void fill(uint8_t* out, size_t count) {
    if (count == 0) return;
    const size_t left = size_ - pos_;
    if (left == 0) {
      std::memset(out, 0, count);
      return;
    }
    for (size_t i = 0; i < count; ++i) out[i] = data_[pos_ + i % left];
  }

 private:
  uint64_t take(size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) {
      const uint64_t b = pos_ < size_ ? data_[pos_++] : 0;
      v |= b << (8 * i);
    }
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace mirk::fuzz
