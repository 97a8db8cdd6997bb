#pragma once
// The system's monotonic clock, for the programs without a window (the window's host has its own):
// the command-line capture and its benchmarks.
#include "core/clock.h"

class SteadyClock : public Clock {
 public:
  uint64_t NowNs() override;
  void SpinUntilNs(uint64_t t) override;
  void RestUntilNs(uint64_t t) override;
};
