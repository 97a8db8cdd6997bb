#pragma once
// The 18.2 Hz system timer: tick count = floor(elapsed seconds x 1,193,180 / 65,536).
#include <cstdint>

class Host;

class Timer {
 public:
  explicit Timer(Host& host);

  static constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
  // The BIOS tick count (0040:006C), counted from when the machine started.
  uint32_t TickCount();
  // Nanosecond time (on the host clock) at which tick number n begins.
  uint64_t TickStartNs(uint32_t n) const;
  // Pause(s): n = round(s x 18.2065) ticks (ties to even), wait for n changes of the tick count.
  // Outside 0..86,400 seconds: ErrorReport 5.
  void Pause(double seconds);
  static int PauseTicks(double seconds);
  // Waits for n changes of the tick count, sleeping and serving the host meanwhile.
  void WaitTickChanges(int n);

 private:
  Host& host_;
  uint64_t startNs_;
};
