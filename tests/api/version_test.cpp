#include <gtest/gtest.h>
#include <mirk.h>

#include "support/child_process.h"

namespace {

TEST(Version, IsTheSamePointerEveryTimeAndLogsNothing) {
  const auto child = mirk::test::runInChild([] {
    const char* first = qzcommon_jtQq0GW21f();
    if (std::string(first) != "mirk-2.7.0") _exit(2);
    for (int i = 0; i < 100; ++i) {
      if (qzcommon_jtQq0GW21f() != first) _exit(3);
    }
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.standardError, "");
}

}  // namespace
