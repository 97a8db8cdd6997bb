#pragma once
// A clock that moves only when the test moves it (or a busy wait spins it forward), for the tests
// of the layers that need a clock and no host: the sources in ports/. It counts how much of its
// time went by in busy waits and how much in rests (sleeps).
#include <cstdint>

#include "core/clock.h"

class ManualClock : public Clock {
 public:
  uint64_t NowNs() override { return nowNs_; }
  void SpinUntilNs(uint64_t t) override {
    if (t > nowNs_) spunNs += t - nowNs_, nowNs_ = t;
  }
  void RestUntilNs(uint64_t t) override {
    if (t > nowNs_) restedNs += t - nowNs_, nowNs_ = t;
  }
  void Advance(uint64_t ns) { nowNs_ += ns; }

  uint64_t spunNs = 0, restedNs = 0;

 private:
  uint64_t nowNs_ = 0;
};
