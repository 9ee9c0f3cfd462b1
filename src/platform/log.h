// Minimal log layer: the Android log on Android, standard error elsewhere.
#pragma once

namespace mirk {

// Android log priorities used by the library.
constexpr int kLogError = 6;
constexpr int kLogFatal = 7;

// Writes one log line with the given priority and tag. On Android this is
// __android_log_print; elsewhere standard error receives
// "<priority letter>/<tag>: <text>" followed by a newline unless the text
// already ends with one. The text is the same on both.
void logPrint(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace mirk
