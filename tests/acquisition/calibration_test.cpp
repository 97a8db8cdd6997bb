#include "acquisition/calibration.h"

#include <gtest/gtest.h>

#include <cerrno>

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
constexpr Duration kOldTimePerSample = Duration::Microseconds(7);

TEST(TimePerSampleFromPasses, IsTheSamplingTimeOverTheSamplesToThePicosecond) {
  struct Case {
    Duration sampling;
    uint32_t passes;
    int64_t picoseconds;
  };
  // 300 passes of 64,896 reads at 1.37 us each; 30 s over 300 passes; a single pass of 0.1 s.
  for (const Case c : {Case{Duration::Nanoseconds(1370).Times(300 * 64896), 300, 1370000},
                       Case{Duration::Seconds(30), 300, 1540927}, Case{Duration::Milliseconds(100), 1, 1540927},
                       Case{Duration::Picoseconds(64896 * 3 / 2), 1, 2}}) {
    const auto period = TimePerSampleFromPasses(c.sampling, c.passes);
    ASSERT_TRUE(period.has_value());
    EXPECT_EQ(period->Picoseconds(), c.picoseconds) << c.passes << " passes";
  }
  // Nothing measured, nothing set.
  EXPECT_FALSE(TimePerSampleFromPasses(Duration(), 30).has_value());
  EXPECT_FALSE(TimePerSampleFromPasses(Duration::Seconds(1), 0).has_value());
}

TEST(SecondsBetween, CountsEverySecondOfTheBcdRegisterAcrossTheMinute) {
  struct Case {
    uint8_t before, after;
    double elapsedSeconds;  // of the host's clock between the two readings
    int seconds;
  };
  for (const Case c : {Case{0x05, 0x06, 1.0, 1}, Case{0x05, 0x07, 1.6, 2}, Case{0x59, 0x00, 0.4, 1},
                       Case{0x58, 0x01, 3.2, 3}, Case{0x09, 0x10, 1.0, 1}, Case{0x30, 0x30, 0.9, 0},
                       // A pass of a minute or more: the register wraps, the host's clock counts the minutes.
                       Case{0x10, 0x15, 65.3, 65}, Case{0x58, 0x03, 64.6, 65}, Case{0x20, 0x20, 60.2, 60},
                       Case{0x20, 0x19, 59.4, 59}, Case{0x00, 0x01, 180.9, 181}, Case{0x00, 0x59, 179.3, 179},
                       // Not BCD: only the change is seen; the host's clock tells how long it was.
                       Case{0x3A, 0x3B, 0.8, 1}, Case{0x3A, 0x3B, 0.2, 1}, Case{0x3A, 0x3F, 65.0, 65},
                       Case{0x3A, 0x3A, 65.0, 0}}) {
    const auto ns = static_cast<uint64_t>(c.elapsedSeconds * 1e9);
    EXPECT_EQ(SecondsBetween(c.before, c.after, ns), c.seconds)
        << std::hex << int{c.before} << " -> " << int{c.after} << std::dec << " in " << c.elapsedSeconds << " s";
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
    a.state.timePerSample = kOldTimePerSample;
    host.deadlineNs = 200 * kSecond;
  }
  // A source whose reads take nsPerRead each and whose every capture pass takes passNs more.
  ScriptedSource& PassesOf(uint64_t passNs, uint64_t nsPerRead = 0) {
    auto source = std::make_unique<ScriptedSource>(
        host, [](uint64_t read, uint64_t) { return static_cast<uint8_t>(read); }, nsPerRead);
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
  int64_t timePerSamplePs;
};

class CalibrationPasses : public CalibrationTest, public ::testing::WithParamInterface<PassCase> {};

// Thirty changes of the clock's seconds are counted from the first change on.
TEST_P(CalibrationPasses, CountsThirtySecondsFromAChange) {
  const PassCase c = GetParam();
  ScriptedSource& source = PassesOf(c.passNs);
  host.Advance(500 * kMs);  // half a second into a clock second: the measurement waits for 1.0 s
  CalibrateTimeBase(a);
  EXPECT_EQ(Passes(source), c.passes);
  EXPECT_EQ(source.reads % kSampleCount, 0u);
  EXPECT_EQ(a.state.timePerSample.Picoseconds(), c.timePerSamplePs);
  // Every pass is a delay-count-1 capture; the image holds the last one.
  EXPECT_EQ(*pc.memory.At(0x0040, 0xE2), 1);
  EXPECT_EQ(a.CaptureImage()[16], static_cast<uint8_t>((c.passes - 1) * kSampleCount));
}

INSTANTIATE_TEST_SUITE_P(, CalibrationPasses,
                         // The pass time over its 64,896 samples, to the picosecond. Passes of
                         // 1.5 s see two seconds pass at every other reading; both count, so
                         // 30 seconds take 20 passes. A pass of 13 s counts 13, one of 65 s
                         // (the register wraps past its start) counts all 65: no further pass.
                         ::testing::Values(PassCase{100 * kMs, 300, 1540927}, PassCase{200 * kMs, 150, 3081854},
                                           PassCase{1500 * kMs, 20, 23113905}, PassCase{13000 * kMs, 3, 200320513},
                                           PassCase{65000 * kMs, 1, 1001602564}),
                         [](const auto& p) { return "PassOf" + std::to_string(p.param.passNs / kMs) + "ms"; });

TEST_F(CalibrationTest, APassLongerThanOneSecondStillEndsAfterThirtySeconds) {
  PassesOf(1500 * kMs);
  CalibrateTimeBase(a);
  // From the first change at 1 s: 20 passes of 1.5 s end at 31 s; then the beep and the pause.
  ASSERT_EQ(host.beeps.size(), 1u);
  EXPECT_EQ(host.beeps[0].atNs, 31 * kSecond);
}

TEST_F(CalibrationTest, APassOfMoreThanAMinuteEndsTheMeasurementAtOnce) {
  PassesOf(65000 * kMs);
  CalibrateTimeBase(a);
  // From the first change at 1 s, the one pass ends at 66 s having spanned 65 counted seconds.
  ASSERT_EQ(host.beeps.size(), 1u);
  EXPECT_EQ(host.beeps[0].atNs, 66 * kSecond);
}

// A port read costs a fraction of a microsecond more or less than a whole number: the time base
// follows it to the nanosecond.
TEST_F(CalibrationTest, TheTimePerSampleIsThePortsOwnReadTime) {
  for (const uint64_t readNs : {1000u, 1370u, 1500u, 2600u, 20000u}) {
    ScriptedSource& source = PassesOf(0, readNs);
    CalibrateTimeBase(a);
    EXPECT_EQ(a.state.timePerSample, Duration::Nanoseconds(static_cast<int64_t>(readNs))) << readNs << " ns a read";
    EXPECT_GT(Passes(source), 0u);
  }
}

TEST_F(CalibrationTest, APortThatFailsStopsTheMeasurementAndKeepsTheTimeBase) {
  class FailingSource : public PortSourceBase<FailingSource> {
   public:
    explicit FailingSource(HeadlessHost& h) : host(h) {}
    uint8_t ReadStatus() {
      host.Advance(2000);
      if (++reads > 3 * 64896 + 100) failed = true;
      return 0x5A;
    }
    std::string Name() const override { return "Testport"; }
    Result<void> LastRead() const {
      if (!failed) return {};
      return Failure{Operation::ReadPort, EIO, "Testport"};
    }
    HeadlessHost& host;
    uint64_t reads = 0;
    bool failed = false;
  };
  pc.ports.AttachStatusSource(0x379, std::make_unique<FailingSource>(host));
  CalibrateTimeBase(a);
  EXPECT_EQ(a.state.timePerSample, kOldTimePerSample);
  EXPECT_EQ(a.portReading, (Failure{Operation::ReadPort, EIO, "Testport"}));
  // The screen keeps the last pass that worked; no 0xFF fill stands in the image.
  EXPECT_EQ(a.CaptureImage()[16], 0x5A);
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
  EXPECT_EQ(a.state.timePerSample, kOldTimePerSample);
  EXPECT_EQ(Passes(source), 0u);
  EXPECT_EQ(host.beeps.size(), 1u);
  EXPECT_GE(host.beeps[0].atNs, 3 * kSecond);
  EXPECT_LT(host.beeps[0].atNs, 3 * kSecond + 10 * kMs);
}

TEST_F(CalibrationTest, AClockThatStopsDuringTheMeasurementGivesUpToo) {
  ScriptedSource& source = PassesOf(100 * kMs);
  host.wallClockStopsAtNs = 10 * kSecond + 50 * kMs;
  CalibrateTimeBase(a);
  EXPECT_EQ(a.state.timePerSample, kOldTimePerSample);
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
  EXPECT_EQ(a.state.timePerSample, kOldTimePerSample);
}

}  // namespace
