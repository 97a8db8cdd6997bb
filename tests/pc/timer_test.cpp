/*
 * Checks the tick counter and the pauses built on it against a host clock that the tests move
 * themselves. A pause in seconds is rounded to a number of ticks, then waits for that many changes
 * of the counter, so its real length depends on where in a tick period it starts. One table of
 * pauses serves both the rounding test and the waiting test.
 */
#include "pc/timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/machine_fixture.h"

namespace {

struct PauseCase {
  double seconds;
  uint32_t ticks;
};

// Seconds times 18.2065, rounded to nearest: 0.1 gives 1.82, so 2; 0.02 gives 0.36, so no wait at
// all; 0.03 gives 0.55, so 1.
constexpr PauseCase kPauses[] = {{0.1, 2}, {2, 36}, {3, 55}, {5, 91}, {0.02, 0}, {0, 0}, {0.03, 1}};

// ns per tick = 65,536e9 / 1,193,180, about 54.9 ms.
constexpr double kTickNs = 65536.0e9 / 1193180.0;

TEST(TimerTicks, CountFollowsTheClockAtEighteenPointTwoHertz) {
  HeadlessHost host;
  Timer timer(host);
  EXPECT_EQ(timer.TickCount(), 0u);
  // The period is 54925493.2 ns, so the first whole nanosecond with count 1 is 54925494.
  host.Advance(54925493);  // just under one tick period
  EXPECT_EQ(timer.TickCount(), 0u);
  host.Advance(1);
  EXPECT_EQ(timer.TickCount(), 1u);
  // Takes off the time already passed, so the total is exactly one hour.
  host.Advance(HeadlessHost::kSecond * 3600 - 54925494);
  EXPECT_EQ(timer.TickCount(), 65543u);  // floor(3600 x 18.2065)
  EXPECT_EQ(timer.TickStartNs(1), 54925494u);
}

class PauseTest : public MachineTest {};

TEST_F(PauseTest, WaitsForTheRoundedNumberOfTickChanges) {
  // Start right after a change, in the middle of a period and just before the next change.
  const double phases[] = {0.00001, 0.5, 0.99999};
  uint32_t tick = 3;
  for (const PauseCase& c : kPauses) {
    for (double phase : phases) {
      SCOPED_TRACE(testing::Message() << c.seconds << " s from phase " << phase);
      // The longest pause is 91 ticks, so a step of 100 keeps each start ahead of the clock.
      tick += 100;
      host.SpinUntilNs(pc.timer.TickStartNs(tick) + static_cast<uint64_t>(phase * kTickNs));
      const uint64_t startNs = host.NowNs();
      const uint32_t startTick = pc.timer.TickCount();
      ASSERT_EQ(startTick, tick);
      console.Pause(c.seconds);
      const uint32_t endTick = pc.timer.TickCount();
      EXPECT_EQ(endTick - startTick, c.ticks);
      if (c.ticks == 0) {
        EXPECT_EQ(host.NowNs(), startNs);
        continue;
      }
      // It returns at the n-th change itself, so it lasts between n - 1 and n periods.
      EXPECT_EQ(host.NowNs(), pc.timer.TickStartNs(endTick));
      const double lasted = static_cast<double>(host.NowNs() - startNs);
      // The 1 ns of slack covers rounding to whole nanoseconds.
      EXPECT_GE(lasted, (c.ticks - 1) * kTickNs - 1);
      EXPECT_LE(lasted, c.ticks * kTickNs + 1);
    }
  }
}

TEST_F(PauseTest, ATenthOfASecondRightAfterAChangeLastsOneToTwoPeriods) {
  // Starting 1000 ns after change 40, the pause ends at change 42, just short of two periods.
  host.SpinUntilNs(pc.timer.TickStartNs(40) + 1000);
  const uint64_t start = host.NowNs();
  console.Pause(0.1);
  const double lasted = static_cast<double>(host.NowNs() - start);
  EXPECT_GT(lasted, kTickNs);
  EXPECT_LT(lasted, 2 * kTickNs);
}

TEST_F(PauseTest, KeysTypedMeanwhileStayWaiting) {
  // The pause waits for two changes, longer than one period of 54.9 ms, so the key arrives during
  // it.
  host.TypeAt(30 * HeadlessHost::kMs, "j");
  console.Pause(0.1);
  EXPECT_EQ(pc.keyboard.Pending(), 1u);
  EXPECT_EQ(pc.keyboard.ReadKey(), "j");
}

TEST_F(PauseTest, SecondsOutsideADayAreErrorFive) {
  // NaN fails every comparison, so a plain test for too small or too large would let it through.
  for (double s : {-0.001, -5.0, 86400.001, 1e9, std::nan("")}) {
    EXPECT_EQ(ErrorTextOf([&] { console.Pause(s); }).rfind("Error 5 at pgm-ctr:", 0), 0u) << s;
  }
}

TEST(PauseTicks, RoundToTheNearestTick) {
  for (const PauseCase& c : kPauses) EXPECT_EQ(Timer::PauseTicks(c.seconds), static_cast<int>(c.ticks)) << c.seconds;
  EXPECT_EQ(Timer::PauseTicks(86400), 1573040);
}

}  // namespace
