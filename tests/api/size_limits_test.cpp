// Sizes at the edges of 32 bits end in the fatal line before any pixel is
// touched: a side of 2^31 or more, row bytes beyond the address space, or a
// plane (stride x height) beyond it.
#include <mirk.h>

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

namespace {

unsigned char pixels[64];

struct Limit {
  const char* name;
  bool only32;  // only beyond the address space where size_t has 32 bits
  std::function<void()> call;
};

TEST(SizeLimitsDeathTest, OversizedFramesEndInTheFatalLine) {
  unsigned a, b, c, d, e, f, g, h;
  const Limit limits[] = {
      {"crop, width 2^31", false,
       [&] {
         vellumCraft_G6v4qdpugR(pixels, 0x80000000u, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, pixels, 0, a,
                                b);
       }},
      {"corners, height 2^32 - 1", false,
       [&] { vellumCraft_yneFhnu7Qx(pixels, 4, 0xFFFFFFFFu, 16, a, b, c, d, e, f, g, h); }},
      {"enhance, width 2^31", false,
       [&] { vellumCraft_epVs6Dykdr(pixels, 0x80000000u, 2, 0, pixels, 0); }},
      {"NV21 to RGBA, width 2^31", false,
       [&] { qzcommon_OXEGJHWLJa(pixels, pixels, 0x80000000u, 2, 0, 0, pixels, 0); }},
      {"RGBA to NV21, height 2^31", false,
       [&] { qzcommon_3QHx3Ewwnl(pixels, 2, 0x80000000u, 8, pixels, pixels, 2, 2); }},
      {"YUV resize, destination width 2^31", false,
       [&] {
         qzcommon_xqO2U0T3wU(pixels, pixels, 4, 4, 0, 0, pixels, pixels, 0x80000000u, 4, 0, 0);
       }},
      {"crop, row bytes 4 GiB", true,
       [&] {
         vellumCraft_G6v4qdpugR(pixels, 0x40000000u, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, pixels, 0, a,
                                b);
       }},
      {"NV21 to RGBA, stride x height beyond 4 GiB", true,
       [&] { qzcommon_OXEGJHWLJa(pixels, pixels, 16, 0x10002u, 0x10000u, 0, pixels, 0); }},
  };
  for (const Limit& limit : limits) {
    if (limit.only32 && sizeof(size_t) != 4) continue;
    EXPECT_DEATH(limit.call(), "F/qz: mirk-2\\.7\\.0: OpenCV Error: Assertion failed")
        << limit.name;
  }
}

}  // namespace
