/*
 * Drives the host through a scripted clock and checks when typed keys, clicks, closing the window
 * and the deadline take effect. Actions are queued with a time in nanoseconds; Advance only moves
 * the clock and Service runs what has fallen due, while SleepUntilNs does both and stops at the
 * first due event. What is scripted on the host is read back through the keyboard and mouse of the
 * fixture's machine.
 */
#include "host/headless_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/machine_fixture.h"

namespace {

using HeadlessHostTest = MachineTest;
constexpr uint64_t kMs = HeadlessHost::kMs;

TEST_F(HeadlessHostTest, ScriptedActionsRunInTimeOrderOnTheFirstServiceAfterTheirTime) {
  std::vector<int> order;
  host.At(30 * kMs, [&] { order.push_back(3); });
  host.At(10 * kMs, [&] { order.push_back(1); });
  host.At(20 * kMs, [&] { order.push_back(2); });
  host.Service();
  EXPECT_TRUE(order.empty());
  host.Advance(25 * kMs);
  EXPECT_TRUE(order.empty());  // moving the clock alone runs nothing
  host.Service();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(host.ScriptDone());
  // 25 + 5 ms is exactly the time of the third action: an action is due at its time, not only
  // after it.
  host.Advance(5 * kMs);
  host.Service();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(host.ScriptDone());
}

TEST_F(HeadlessHostTest, SleepEndsEarlyWhenAnEventFallsDue) {
  host.TypeAt(40 * kMs, "a");
  host.SleepUntilNs(500 * kMs);
  EXPECT_EQ(host.NowNs(), 40 * kMs);
  EXPECT_EQ(pc.keyboard.Pending(), 1u);
  // With the key already delivered, nothing cuts this second sleep short.
  host.SleepUntilNs(500 * kMs);
  EXPECT_EQ(host.NowNs(), 500 * kMs);
}

TEST_F(HeadlessHostTest, ClickAtIsSeenOnlyThroughTheLatch) {
  ASSERT_EQ(pc.mouse.Reset(), 0xFFFF);
  host.ClickAt(5 * kMs, 123, 234);
  host.SleepUntilNs(10 * kMs);
  uint16_t buttons, x, y;
  pc.mouse.GetPointer(buttons, x, y);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 234);
  pc.mouse.GetPointer(buttons, x, y);
  EXPECT_EQ(buttons, 0);
}

TEST_F(HeadlessHostTest, ClosingTheWindowEndsTheProgramAtTheNextService) {
  host.CloseWindowAt(7 * kMs);
  host.Advance(7 * kMs);
  try {
    host.Service();
    FAIL() << "the window was closed";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
  }
}

TEST_F(HeadlessHostTest, RunningPastTheDeadlineThrows) {
  host.deadlineNs = 100 * kMs;
  host.Advance(101 * kMs);
  EXPECT_THROW(host.Service(), HeadlessDeadline);
}

TEST_F(HeadlessHostTest, WallClockAdvancesWithTheClock) {
  host.wallStart = WallTime{2024, 2, 28, 23, 59, 30};
  // One day leads to 29 February, 23:59:30; the other 45 seconds pass midnight to 1 March,
  // 00:00:15.
  host.Advance(86400 * HeadlessHost::kSecond + 45 * HeadlessHost::kSecond);
  const WallTime t = host.LocalTime();
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 3);  // through the leap day
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 15);
}

TEST_F(HeadlessHostTest, TheClockNeverRunsBackwards) {
  host.Advance(50 * kMs);
  // A target already past leaves the clock alone.
  host.SpinUntilNs(10 * kMs);
  EXPECT_EQ(host.NowNs(), 50 * kMs);
}

}  // namespace
