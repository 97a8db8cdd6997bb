#include "ports/steady_clock.h"

#include <time.h>

uint64_t SteadyClock::NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void SteadyClock::SpinUntilNs(uint64_t t) {
  while (NowNs() < t) {
  }
}

void SteadyClock::RestUntilNs(uint64_t t) {
  const timespec until{static_cast<time_t>(t / 1000000000u), static_cast<long>(t % 1000000000u)};
  // A signal handler that runs meanwhile ends the sleep early; the caller asks the clock again.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}
