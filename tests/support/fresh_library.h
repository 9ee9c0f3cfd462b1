#pragma once

#include <string>

#include <opencv2/core/utility.hpp>

namespace mirk::test {

// A private copy of the shared library, loaded with dlopen under a new name so
// that it starts with fresh process-wide state (its own log-once flag, its own
// worker pool) even when the original is already loaded. Loading the copy
// installs its error handler; unloading puts the one before it back.
class FreshLibrary {
 public:
  explicit FreshLibrary(const std::string& libraryPath);
  ~FreshLibrary();
  FreshLibrary(const FreshLibrary&) = delete;
  FreshLibrary& operator=(const FreshLibrary&) = delete;

  // Address of a symbol by its mangled name; aborts when it is missing.
  void* symbol(const char* mangledName) const;

  template <typename Function>
  Function* function(const char* mangledName) const {
    return reinterpret_cast<Function*>(symbol(mangledName));
  }

 private:
  std::string copyPath_;
  void* handle_ = nullptr;
  cv::ErrorCallback previousHandler_ = nullptr;
};

}  // namespace mirk::test
