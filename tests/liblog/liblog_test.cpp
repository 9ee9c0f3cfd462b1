// The log layer built for liblog, linked against a host liblog, whose
// default logger writes each record to standard error as
// "<tag> <priority letter> MM-DD hh:mm:ss <pid> <tid> <text>\n".
#include <unistd.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "common/error_handler.h"
#include "scanner/entry_frame.h"
#include "support/stderr_capture.h"

namespace mirk {
namespace {

// liblog's letters for the priorities the library uses.
constexpr char kErrorLetter = 'E';  // 6
constexpr char kFatalLetter = 'F';  // 7

// POSIX extended regex (death tests) for a record header; the text follows.
constexpr char kHeader[] =
    " [0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} +[0-9]+ +[0-9]+ ";

TEST(Liblog, VersionLineKeepsPriorityTagAndText) {
  const std::string logged = test::captureStandardError([] { logVersionOnce(); });
  std::smatch record;
  ASSERT_TRUE(std::regex_match(logged, record,
                               std::regex(R"(([^ ]+) (.) \d\d-\d\d \d\d:\d\d:\d\d +(\d+) +\d+ )"
                                          R"(([\s\S]*)\n)")))
      << "not one liblog record: \"" << logged << "\"";
  EXPECT_EQ(record[1], "vellumcraft");
  EXPECT_EQ(record[2], std::string(1, kErrorLetter));
  EXPECT_EQ(record[3], std::to_string(getpid()));
  // The text ends in the format's newline; liblog adds its own after it.
  EXPECT_EQ(record[4], "mirk-2.7.0\n");
}

TEST(LiblogDeathTest, FatalLineKeepsPriorityTagAndText) {
  EXPECT_DEATH(onOpenCvError(cv::Error::StsBadArg, "cv::fn", "bad thing", "file.cpp", 42, nullptr),
               std::string("^qz ") + kFatalLetter + kHeader +
                   "mirk-2\\.7\\.0: OpenCV Error: Bad argument \\(bad thing\\) in cv::fn, "
                   "file file\\.cpp, line 42\n$");
}

}  // namespace
}  // namespace mirk
