#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Fork-only death tests: the re-executing style cannot run under qemu-user.
  GTEST_FLAG_SET(death_test_style, "fast");
#if defined(__SANITIZE_THREAD__)
  // OpenCV is not instrumented; keep its own thread pool out of the picture.
  cv::setNumThreads(1);
#endif
  return RUN_ALL_TESTS();
}
