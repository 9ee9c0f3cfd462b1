// The log layer built for liblog, linked against a host liblog, whose
// default logger writes each record to standard error as
// "<tag> <priority letter> MM-DD hh:mm:ss <pid> <tid> <text>\n".
#include <unistd.h>

#include <cstdio>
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

struct Record {
  std::string tag;
  char letter = 0;
  int pid = 0;
  std::string text;
};

// Splits `logged`, which must be one record, into its fields.
bool parseRecord(const std::string& logged, Record& record) {
  char tag[64];
  int month, day, hour, minute, second, end = -1;
  unsigned long tid;
  if (std::sscanf(logged.c_str(), "%63s %c %2d-%2d %2d:%2d:%2d %d %lu%n", tag, &record.letter,
                  &month, &day, &hour, &minute, &second, &record.pid, &tid, &end) != 9 ||
      end < 0 || logged.size() < static_cast<size_t>(end) + 2 || logged[end] != ' ' ||
      logged.back() != '\n') {
    return false;
  }
  record.tag = tag;
  record.text = logged.substr(static_cast<size_t>(end) + 1);
  record.text.pop_back();  // liblog's own newline
  return true;
}

TEST(Liblog, VersionLineKeepsPriorityTagAndText) {
  const std::string logged = test::captureStandardError([] { logVersionOnce(); });
  Record record;
  ASSERT_TRUE(parseRecord(logged, record)) << "not a liblog record: \"" << logged << "\"";
  EXPECT_EQ(record.tag, "vellumcraft");
  EXPECT_EQ(record.letter, kErrorLetter);
  EXPECT_EQ(record.pid, getpid());
  // The format's newline is part of the text; liblog adds its own after it.
  EXPECT_EQ(record.text, "mirk-2.7.0\n");
}

TEST(LiblogDeathTest, FatalLineKeepsPriorityTagAndText) {
  EXPECT_DEATH(onOpenCvError(cv::Error::StsBadArg, "cv::fn", "bad thing", "file.cpp", 42, nullptr),
               std::string("^qz ") + kFatalLetter + kHeader +
                   "mirk-2\\.7\\.0: OpenCV Error: Bad argument \\(bad thing\\) in cv::fn, "
                   "file file\\.cpp, line 42\n$");
}

}  // namespace
}  // namespace mirk
