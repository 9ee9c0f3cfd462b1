#pragma once

#include <cstddef>
#include <cstdint>

namespace mirk::test {

// A buffer of `size` bytes whose last byte lies just before an inaccessible
// page, and whose first byte just after one, so that any access beyond either
// end faults at once. Bytes start as `fill`.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size, uint8_t fill = 0xA5);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  size_t mapped_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace mirk::test
