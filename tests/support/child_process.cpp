/*
 * Runs a test body while collecting what it writes to file descriptor 2. One route forks and
 * returns the text through a pipe along with the exit status; the other redirects the descriptor
 * within this process to a temporary file, then restores it.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace mirk::test {

ChildResult runInChild(const std::function<void()>& body) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  // Output still buffered here would be copied by fork and written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    body();
    std::fflush(nullptr);
    // Skips the atexit handlers and static destructors inherited from the parent.
    _exit(0);
  }
  // Without this the read loop would never see end of file.
  close(fds[1]);
  char chunk[4096];
  ssize_t n;
  // Drained before waitpid, since a child blocked on a full pipe could not exit.
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
    result.standardError.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.termSignal = WTERMSIG(status);
  }
  return result;
}

std::string captureStandardError(const std::function<void()>& body) {
  std::fflush(stderr);
  FILE* file = std::tmpfile();
  if (file == nullptr) std::abort();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(file), STDERR_FILENO);
  body();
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
