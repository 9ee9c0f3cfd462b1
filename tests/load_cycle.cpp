// Loads and unloads the library many times in one process, converting a frame
// in between. Every load must start four "qz_thread" workers and every unload
// must join them, leaving no thread behind; a hang fails through the timeout.
//   mirk_load_cycle <path of libmirk.so> <cycles>
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int workerCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "qz_thread") ++count;
  }
  closedir(dir);
  return count;
}

// Waits up to ten seconds for `expected` workers.
bool awaitWorkers(int expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (workerCount() != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

using Nv21ToRgba = int(const unsigned char*, const unsigned char*, unsigned, unsigned, unsigned,
                       unsigned, unsigned char*, unsigned);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <libmirk.so> <cycles>\n", argv[0]);
    return 2;
  }
  const int cycles = std::atoi(argv[2]);
  if (workerCount() != 0) {
    std::fprintf(stderr, "workers before the first load\n");
    return 1;
  }
  std::vector<unsigned char> y(64 * 48, 255), vu(64 * 24, 128), rgba(4 * 64 * 48, 0);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "dlopen: %s\n", dlerror());
      return 1;
    }
    if (!awaitWorkers(4)) {
      std::fprintf(stderr, "cycle %d: %d workers after load\n", cycle, workerCount());
      return 1;
    }
    auto* convert =
        reinterpret_cast<Nv21ToRgba*>(dlsym(library, "_Z19qzcommon_OXEGJHWLJaPKhS0_jjjjPhj"));
    if (convert == nullptr) {
      std::fprintf(stderr, "missing conversion entry point\n");
      return 1;
    }
    std::memset(rgba.data(), 0, rgba.size());
    convert(y.data(), vu.data(), 64, 48, 0, 0, rgba.data(), 0);
    for (unsigned char byte : rgba) {
      if (byte != 255) {
        std::fprintf(stderr, "cycle %d: wrong conversion\n", cycle);
        return 1;
      }
    }
    dlclose(library);
    if (!awaitWorkers(0)) {
      std::fprintf(stderr, "cycle %d: %d workers after unload\n", cycle, workerCount());
      return 1;
    }
  }
  std::printf("%d load and unload cycles, four workers started and joined each time\n", cycles);
  return 0;
}
