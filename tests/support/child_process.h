#pragma once

#include <functional>
#include <string>

namespace mirk::test {

struct ChildResult {
  bool exited = false;   // true: normal exit with exitCode; false: killed by termSignal
  int exitCode = -1;
  int termSignal = 0;
  std::string standardError;
};

// Runs `body` in a forked child with standard error captured; the child exits
// with status 0 after `body` returns.
ChildResult runInChild(const std::function<void()>& body);

// Runs `body` in this process with standard error sent to a temporary file,
// and returns what was written there. Unlike runInChild, `body` may start
// threads (a forked child of a threaded process must not, under TSan and
// qemu-user).
std::string captureStandardError(const std::function<void()>& body);

}  // namespace mirk::test
