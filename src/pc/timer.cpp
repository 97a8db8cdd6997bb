#include "pc/timer.h"

#include <cmath>

#include "host/host.h"
#include "core/program_exit.h"

namespace {
constexpr uint64_t kTickNumerator = 65536ull * 1000000000ull;  // ns per tick = this / 1,193,180
constexpr uint64_t kTickDenominator = 1193180ull;
__extension__ typedef unsigned __int128 Wide;
}  // namespace

Timer::Timer(Host& host) : host_(host), startNs_(host.NowNs()) {}

uint32_t Timer::TickCount() {
  const Wide elapsed = host_.NowNs() - startNs_;
  return static_cast<uint32_t>(elapsed * kTickDenominator / kTickNumerator);
}

uint64_t Timer::TickStartNs(uint32_t n) const {
  // The first nanosecond at which floor(elapsed x 1,193,180 / 65,536e9) reaches n.
  const Wide product = static_cast<Wide>(n) * kTickNumerator;
  const uint64_t elapsed = static_cast<uint64_t>((product + kTickDenominator - 1) / kTickDenominator);
  return startNs_ + elapsed;
}

int Timer::PauseTicks(double seconds) {
  return static_cast<int>(std::nearbyint(seconds * kTicksPerSecond));  // ties to even
}

void Timer::Pause(double seconds) {
  if (!(seconds >= 0.0 && seconds <= 86400.0)) ErrorReport(5);
  WaitTickChanges(PauseTicks(seconds));
}

void Timer::WaitTickChanges(int n) {
  if (n <= 0) return;
  const uint32_t target = TickCount() + static_cast<uint32_t>(n);
  const uint64_t due = TickStartNs(target);
  for (;;) {
    host_.Service();
    const uint64_t now = host_.NowNs();
    if (now >= due) return;
    // The host serves the window (events, presents at display rate) while it sleeps.
    host_.SleepUntilNs(due);
  }
}
