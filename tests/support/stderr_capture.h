#pragma once

#include <functional>
#include <string>

namespace mirk::test {

// Runs `body` in this process with standard error sent to a temporary file,
// and returns what was written there. `body` may start threads.
std::string captureStandardError(const std::function<void()>& body);

}  // namespace mirk::test
