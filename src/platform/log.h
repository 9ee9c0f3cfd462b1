// Minimal log layer: the Android log (liblog) when built with the CMake option
// MIRK_LOG_ANDROID, on by default for Android; standard error otherwise.
#pragma once

namespace mirk {

// Android log priorities used by the library.
constexpr int kLogError = 6;
constexpr int kLogFatal = 7;

// Writes one log line with the given priority and tag. With liblog this is
// __android_log_vprint; otherwise standard error receives
// "<priority letter>/<tag>: <text>" followed by a newline unless the text
// already ends with one. The text is the same on both.
void logPrint(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace mirk
