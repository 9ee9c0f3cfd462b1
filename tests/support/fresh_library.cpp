/*
 * Copies a library to a unique temporary path and loads it from there, so the loader treats it as
 * a different file. The OpenCV error handler is saved before loading and restored after unloading,
 * then the copy is deleted.
 */
#include "support/fresh_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace mirk::test {

FreshLibrary::FreshLibrary(const std::string& libraryPath) {
  char pattern[] = "/tmp/mirk-copy-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) std::abort();
  close(fd);
  copyPath_ = pattern;
  {
    // The inner scope closes the output stream, so its bytes reach the file before dlopen reads
    // it.
    std::ifstream in(libraryPath, std::ios::binary);
    std::ofstream out(copyPath_, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (!in || !out) std::abort();
  }
  // Setting a handler is what returns the current one, so it is swapped out and put straight back.
  previousHandler_ = cv::redirectError(nullptr);
  cv::redirectError(previousHandler_);
  handle_ = dlopen(copyPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    std::fprintf(stderr, "dlopen %s: %s\n", copyPath_.c_str(), dlerror());
    std::abort();
  }
}

FreshLibrary::~FreshLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
  cv::redirectError(previousHandler_);
  std::remove(copyPath_.c_str());
}

void* FreshLibrary::symbol(const char* mangledName) const {
  void* p = dlsym(handle_, mangledName);
  if (p == nullptr) {
    std::fprintf(stderr, "missing symbol %s\n", mangledName);
    std::abort();
  }
  return p;
}

}  // namespace mirk::test
