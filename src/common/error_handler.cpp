#include "common/error_handler.h"

#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>

#include "common/version.h"
#include "platform/log.h"

namespace mirk {

int onOpenCvError(int status, const char* funcName, const char* errMsg,
                  const char* fileName, int line, void* /*userData*/) {
  const char* function =
      (funcName != nullptr && funcName[0] != '\0') ? funcName : "unknown function";
  logPrint(kLogFatal, "qz", "%s: OpenCV Error: %s (%s) in %s, file %s, line %d",
           kVersionString, cvErrorStr(status), errMsg, function, fileName, line);
  std::abort();
}

namespace {

// Runs before every other static initialiser of the library (priority 101 is
// the earliest available to user code), so the handler is in place before
// the worker pool is built and before any entry point can be called. The
// previous callback (none at load) is dropped.
__attribute__((constructor(101))) void installErrorHandler() {
  cv::redirectError(&onOpenCvError, nullptr, nullptr);
}

}  // namespace

}  // namespace mirk
