#include <mirk.h>

#include <string>

#include <gtest/gtest.h>

#include "support/stderr_capture.h"

namespace {

TEST(Version, IsTheSamePointerEveryTimeAndLogsNothing) {
  const char* first = nullptr;
  bool same = true;
  const std::string logged = mirk::test::captureStandardError([&] {
    first = qzcommon_jtQq0GW21f();
    for (int i = 0; i < 100; ++i) same = same && qzcommon_jtQq0GW21f() == first;
  });
  EXPECT_STREQ(first, "mirk-2.7.0");
  EXPECT_TRUE(same);
  EXPECT_EQ(logged, "");
}

}  // namespace
