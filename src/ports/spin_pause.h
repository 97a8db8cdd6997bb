#pragma once
// One short pause inside a spin-wait: tells the processor that this is a wait loop, so that it
// saves power and gives way to a sibling hardware thread, and leaves the loop quickly once the
// awaited store arrives.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#else
  asm volatile("" ::: "memory");
#endif
}
