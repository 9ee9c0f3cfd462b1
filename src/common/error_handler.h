#pragma once

namespace mirk {

// OpenCV error callback: writes one fatal line under the tag "qz" and
// aborts. Installed when the library loads; never returns.
[[noreturn]] int onOpenCvError(int status, const char* funcName, const char* errMsg,
                               const char* fileName, int line, void* userData);

}  // namespace mirk
