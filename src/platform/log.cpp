/*
 * Formats a printf-style message and hands it to liblog or, without MIRK_LOG_ANDROID, writes it to
 * standard error in one call, using the heap when the stack buffer is too small.
 */
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// MIRK_LOG_ANDROID (the CMake option of that name) selects liblog.
#if defined(MIRK_LOG_ANDROID)
#include <android/log.h>
#endif

namespace mirk {

#if defined(MIRK_LOG_ANDROID)

void logPrint(int priority, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  (void)__android_log_vprint(priority, tag, format, args);
  va_end(args);
}

#else

namespace {

char priorityLetter(int priority) {
  // Indexed by priority: 6 gives E, 7 gives F.
  static const char kLetters[] = "??VDIWEFS";  // 0 unknown, 1 default, 2..8
  return (priority >= 0 && priority <= 8) ? kLetters[priority] : '?';
}

}  // namespace

void logPrint(int priority, const char* tag, const char* format, ...) {
  char stackText[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf consumes args, so a second pass over the arguments needs its own copy.
  va_copy(copy, args);
  const int length = std::vsnprintf(stackText, sizeof stackText, format, args);
  va_end(args);
  if (length < 0) {
    va_end(copy);
    return;
  }
  const char* text = stackText;
  char* heapText = nullptr;
  // length excludes the terminator: 511 characters fit, 512 need the heap. If that allocation
  // fails, the text stays cut to its first 511 characters.
  if (static_cast<size_t>(length) >= sizeof stackText) {
    heapText = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (heapText != nullptr) {
      std::vsnprintf(heapText, static_cast<size_t>(length) + 1, format, copy);
      text = heapText;
    }
  }
  va_end(copy);
  const size_t textLength = std::strlen(text);
  const bool endsWithNewline = textLength > 0 && text[textLength - 1] == '\n';
  // One fprintf per line keeps lines from different threads whole.
  std::fprintf(stderr, "%c/%s: %s%s", priorityLetter(priority), tag, text,
               endsWithNewline ? "" : "\n");
  delete[] heapText;
}

#endif

}  // namespace mirk
