// Enhancement of small images (it always works at 1600 pixels, so sizes stay
// small to keep runs short). Planes are allocated at their exact sizes; the
// output must be opaque and the padding between its rows untouched. Sizes of
// 0 are left out: the library answers them with its fatal line.
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "mirk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirk::fuzz::FuzzInput in(data, size);
  const unsigned width = 1 + in.u8() % 48;
  const unsigned height = 1 + in.u8() % 48;
  const unsigned inPad = in.u8() % 9;
  const unsigned outPad = in.u8() % 9;
  const unsigned inStride = 4 * width + inPad;
  const unsigned outStride = 4 * width + outPad;
  std::vector<uint8_t> input(size_t{inStride} * (height - 1) + 4 * width);
  in.fill(input.data(), input.size());
  std::vector<uint8_t> output(size_t{outStride} * (height - 1) + 4 * width, 0xA5);

  vellumCraft_epVs6Dykdr(input.data(), width, height, inStride, output.data(), outStride);
  for (size_t i = 0; i < output.size(); ++i) {
    const size_t col = i % outStride;
    if (col >= 4 * size_t{width}) {
      if (output[i] != 0xA5) std::abort();
    } else if (col % 4 == 3 && output[i] != 255) {
      std::abort();
    }
  }
  return 0;
}
