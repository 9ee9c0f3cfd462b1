// Crop entry point with any image size, stride and corners. The planes are
// allocated at their exact sizes so that ASan catches any byte outside them.
// Sizes of 0 are left out: the library answers them with its fatal line.
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "mirk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirk::fuzz::FuzzInput in(data, size);
  const unsigned width = 1 + in.u8() % 96;
  const unsigned height = 1 + in.u8() % 96;
  const unsigned inPad = in.u8() % 9;
  const unsigned outPad = in.u8() % 9;
  unsigned c[8];
  for (unsigned& v : c) {
    // Mostly near the image, sometimes anywhere in 32 bits.
    const uint32_t raw = in.u32();
    v = (raw & 1u) ? raw : (raw >> 1) % (4 * (width + height));
  }
  const unsigned inStride = 4 * width + inPad;
  const unsigned outStride = 4 * width + outPad;
  const size_t inBytes = size_t{inStride} * (height - 1) + 4 * width;
  const size_t outBytes = size_t{outStride} * (height - 1) + 4 * width;
  std::vector<uint8_t> input(inBytes);
  in.fill(input.data(), input.size());
  std::vector<uint8_t> output(outBytes, 0xA5);

  unsigned outW = 0, outH = 0;
  vellumCraft_G6v4qdpugR(input.data(), width, height, height == 1 ? 0 : inStride, c[0], c[1],
                         c[2], c[3], c[4], c[5], c[6], c[7], output.data(),
                         height == 1 ? 0 : outStride, outW, outH);
  if (outW > width || outH > height) std::abort();
  for (size_t i = 0; i < outBytes; ++i) {
    const size_t row = i / outStride, col = i % outStride;
    const bool inside = row < outH && col < 4 * size_t{outW};
    if (!inside && output[i] != 0xA5) std::abort();
    if (inside && col % 4 == 3 && output[i] != 255) std::abort();
  }
  return 0;
}
