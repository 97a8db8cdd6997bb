#pragma once
// A monotonic clock in nanoseconds. Hosts provide the real one; tests a clock they move themselves.
#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowNs() = 0;
  // Busy-waits (no sleep, no event service) until NowNs() >= t. A test clock simply jumps there.
  virtual void SpinUntilNs(uint64_t t) = 0;
  // Sleeps the calling thread (no event service) until about t: for a thread that reads the port
  // and has nothing to read before then. Waking may come a little late. A test clock jumps there.
  virtual void RestUntilNs(uint64_t t) { SpinUntilNs(t); }
};
