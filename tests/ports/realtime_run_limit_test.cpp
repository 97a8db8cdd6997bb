// The sampling threads at real-time priority under RLIMIT_RTTIME, as RealtimeKit sets it: their
// turns and spins stay below the limit, so the kernel's SIGXCPU (at the soft value) and SIGKILL (at
// the hard one) never come. In a child process each: the limit cannot be raised again.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "core/clock.h"
#include "ports/sampling_threads.h"
#include "ports/steady_clock.h"

namespace {

// Busy steps for `runFor`, as a capture's are: each a few microseconds of reading the clock.
void RunBusySteps(SamplingThreads& threads, std::chrono::milliseconds runFor) {
  const auto end = std::chrono::steady_clock::now() + runFor;
  threads.Run([&] {
    const auto stepEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < stepEnd) {
    }
    return std::chrono::steady_clock::now() < end;
  });
}

// The child's part: the limit set, the threads started at real-time priority, a run of busy steps
// longer than many limits; status 0 only where all of it went through.
[[noreturn]] void RunUnderLimit(int limitMs, int turnMs) {
  const rlimit limit{static_cast<rlim_t>(limitMs) * 1000, static_cast<rlim_t>(limitMs) * 1000};
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0) std::_Exit(2);
  SteadyClock clock;
  SamplingThreads::Settings settings;
  settings.turn = Duration::Milliseconds(turnMs);
  Result<std::unique_ptr<SamplingThreads>> threads = SamplingThreads::Start(clock, settings);
  if (!threads || !(*threads)->HandsOver()) std::_Exit(3);
  RunBusySteps(**threads, std::chrono::milliseconds(1500));
  std::_Exit(0);
}

bool RealtimeGranted() {
  SteadyClock clock;
  Result<std::unique_ptr<SamplingThreads>> threads = SamplingThreads::Start(clock);
  return threads && (*threads)->HandsOver();
}

}  // namespace

TEST(RealtimeRunLimit, TurnsLongerThanTheLimitAreShortenedAndTheKernelNeverStopsTheThreads) {
  if (!RealtimeGranted()) GTEST_SKIP() << "no real-time priority here: RLIMIT_RTTIME does not apply";
  const struct {
    int limitMs;
    int turnMs;
  } cases[] = {
      {20, 50},   // a turn more than twice the limit
      {12, 50},   // a limit close to the margin kept for the kernel's ticks
      {200, 50},  // RealtimeKit's default limit and the default turn
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(RunUnderLimit(c.limitMs, c.turnMs), ::testing::ExitedWithCode(0), "")
        << "limit " << c.limitMs << " ms, turn " << c.turnMs << " ms";
  }
}
