#pragma once

namespace mirk {

// Tells the processor that the calling thread spins on a lock held by another
// core: a short delay that also frees shared execution resources, so that a
// retry does not take the lock's cache line from its holder at once.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

}  // namespace mirk
