#include "acquisition/calibration.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

#include "core/program_exit.h"
#include "pc/timer.h"
#include "analyzer/analyzer.h"
#include "support/test_sources.h"

namespace {
constexpr uint64_t kMs = HeadlessHost::kMs;
constexpr uint64_t kSecond = HeadlessHost::kSecond;

TEST(TimePerSampleFromPasses, IsTheSamplePeriodInWholeMicroseconds) {
  struct Case {
    uint32_t passes;
    int32_t microseconds;
  };
  // 30 s / (64,896 x passes), rounded; never below 1.
  for (const Case c : {Case{300, 2}, Case{150, 3}, Case{462, 1}, Case{1, 462}, Case{231, 2}, Case{30, 15},
                       Case{308, 2}, Case{309, 1}, Case{65535, 1}}) {
    EXPECT_EQ(TimePerSampleFromPasses(c.passes), c.microseconds) << c.passes << " passes";
  }
}

// A headless host whose wall clock can be stopped: the CMOS seconds then stand still while the
// monotonic clock goes on.
class StoppableWallClockHost : public HeadlessHost {
 public:
  WallTime LocalTime() override {
    if (NowNs() < wallClockStopsAtNs) return HeadlessHost::LocalTime();
    if (!stopped_) stopped_ = HeadlessHost::LocalTime();
    return *stopped_;
  }
  uint64_t wallClockStopsAtNs = std::numeric_limits<uint64_t>::max();

 private:
  std::optional<WallTime> stopped_;
};

class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.captureBufferSegment = pc.memory.AllocateParagraphs((kCaptureBufferBytes + 15) / 16);
    a.state.inputPort = 0x379;
    a.state.timePerSample = 7;
    host.deadlineNs = 200 * kSecond;
  }
  // A source with no time per read whose every capture pass takes passNs of the clock.
  ScriptedSource& PassesOf(uint64_t passNs) {
    auto source = std::make_unique<ScriptedSource>(
        host, [](uint64_t read, uint64_t) { return static_cast<uint8_t>(read); }, 0);
    source->nsPerCapture = passNs;
    ScriptedSource& ref = *source;
    pc.ports.AttachStatusSource(0x379, std::move(source));
    return ref;
  }
  uint64_t Passes(const ScriptedSource& source) const { return source.reads / kSampleCount; }

  StoppableWallClockHost host;
  Machine pc{host};
  Analyzer a{pc};
};

struct PassCase {
  uint64_t passNs;
  uint64_t passes;
  int32_t timePerSample;
};

class CalibrationPasses : public CalibrationTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(CalibrationPasses, CountsThirtySecondsChangesFromAChangeOn) {
  const PassCase c = GetParam();
  ScriptedSource& source = PassesOf(c.passNs);
  host.Advance(500 * kMs);  // half a second into a clock second: the measurement waits for 1.0 s
  CalibrateTimeBase(a);
  EXPECT_EQ(Passes(source), c.passes);
  EXPECT_EQ(source.reads % kSampleCount, 0u);
  EXPECT_EQ(a.state.timePerSample, c.timePerSample);
  // Every pass is a delay-count-1 capture; the image holds the last one.
  EXPECT_EQ(*pc.memory.At(0x0040, 0xE2), 1);
  EXPECT_EQ(a.CaptureImage()[16], static_cast<uint8_t>((c.passes - 1) * kSampleCount));
}

INSTANTIATE_TEST_SUITE_P(PassTimes, CalibrationPasses,
                         ::testing::Values(PassCase{100 * kMs, 300, 2}, PassCase{200 * kMs, 150, 3},
                                           // Passes of 1.5 s see two seconds changes as one at
                                           // times: 30 counted changes take 45 s.
                                           PassCase{1500 * kMs, 30, 15}),
                         [](const auto& p) { return "PassOf" + std::to_string(p.param.passNs / kMs) + "ms"; });

TEST_F(CalibrationTest, APassLongerThanOneSecondRunsPastThirtySeconds) {
  PassesOf(1500 * kMs);
  CalibrateTimeBase(a);
  // From the first change at 1 s: 30 passes of 1.5 s, then the beep and the pause.
  EXPECT_GE(host.NowNs(), 46 * kSecond);
  EXPECT_LT(host.NowNs(), 49 * kSecond);
}

TEST_F(CalibrationTest, EndsWithTheBeepThenEightTicksAndTheTwoSecondPause) {
  PassesOf(100 * kMs);
  CalibrateTimeBase(a);
  ASSERT_EQ(host.beeps.size(), 1u);
  EXPECT_DOUBLE_EQ(host.beeps[0].hertz, 1193182.0 / 1492);
  EXPECT_DOUBLE_EQ(host.beeps[0].seconds, 0.247);
  // 1 s to the first change, 30 s of passes; then 8 tick changes and the 36 of Pause(2).
  EXPECT_EQ(host.beeps[0].atNs, 31 * kSecond);
  const double ticksAfterBeep =
      static_cast<double>(host.NowNs() - host.beeps[0].atNs) * Timer::kTicksPerSecond / 1e9;
  EXPECT_GT(ticksAfterBeep, 43.0);
  EXPECT_LE(ticksAfterBeep, 44.0);
}

TEST_F(CalibrationTest, AClockThatStandsStillGivesUpAfterThreeSecondsAndKeepsTheTimeBase) {
  ScriptedSource& source = PassesOf(100 * kMs);
  host.wallClockStopsAtNs = 0;
  CalibrateTimeBase(a);
  EXPECT_EQ(a.state.timePerSample, 7);
  EXPECT_EQ(Passes(source), 0u);
  EXPECT_EQ(host.beeps.size(), 1u);
  EXPECT_GE(host.beeps[0].atNs, 3 * kSecond);
  EXPECT_LT(host.beeps[0].atNs, 3 * kSecond + 10 * kMs);
}

TEST_F(CalibrationTest, AClockThatStopsDuringTheMeasurementGivesUpToo) {
  ScriptedSource& source = PassesOf(100 * kMs);
  host.wallClockStopsAtNs = 10 * kSecond + 50 * kMs;
  CalibrateTimeBase(a);
  EXPECT_EQ(a.state.timePerSample, 7);
  // Last change seen at 10 s; 3 s later, at the next pass, it gives up.
  EXPECT_EQ(Passes(source), 120u);
  ASSERT_EQ(host.beeps.size(), 1u);
  EXPECT_EQ(host.beeps[0].atNs, 13 * kSecond);
}

TEST_F(CalibrationTest, TheWindowStaysServedWhileWaitingForTheFirstChange) {
  PassesOf(100 * kMs);
  host.CloseWindowAt(300 * kMs);
  EXPECT_THROW(CalibrateTimeBase(a), ProgramExit);
  EXPECT_LT(host.NowNs(), 310 * kMs);
  EXPECT_EQ(a.state.timePerSample, 7);
}

}  // namespace
