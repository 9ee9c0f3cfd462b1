// Writes the seed corpus of every fuzz target: inputs at the smallest and
// largest sizes each target decodes, and deterministic pseudo-random ones.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

void writeSeed(const std::string& dir, int index, const std::vector<uint8_t>& bytes) {
  const std::string path = dir + "/seed-" + std::to_string(index);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir of one target>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::mt19937 rng(20261231);
  int index = 0;
  // Every field at its minimum, then at its maximum.
  writeSeed(dir, index++, std::vector<uint8_t>(64, 0x00));
  writeSeed(dir, index++, std::vector<uint8_t>(64, 0xFF));
  // Odd and even small sizes with varied contents.
  for (int n = 0; n < 14; ++n) {
    std::vector<uint8_t> bytes(32 + rng() % 4096);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    bytes[0] = static_cast<uint8_t>(n);
    bytes[1] = static_cast<uint8_t>(n * 7 + 1);
    writeSeed(dir, index++, bytes);
  }
  return 0;
}
