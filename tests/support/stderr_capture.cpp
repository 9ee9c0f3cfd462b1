/*
 * Points descriptor 2 at a temporary file while the body runs, then restores it and reads the file
 * back.
 */
#include "support/stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace mirk::test {

std::string captureStandardError(const std::function<void()>& body) {
  std::fflush(stderr);
  FILE* file = std::tmpfile();
  if (file == nullptr) std::abort();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(file), STDERR_FILENO);
  body();
  // Text still buffered must reach the file before the descriptor goes back to its old target.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  std::rewind(file);
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  return text;
}

}  // namespace mirk::test
