#include "acquisition/capture_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "recording/capture_export.h"
#include "support/case_names.h"
#include "support/screen_text.h"
#include "support/session.h"
#include "support/test_sources.h"

namespace {
constexpr uint64_t kMs = HeadlessHost::kMs;
constexpr Key kEsc{27, ScanCode::kEscape};

class CaptureCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.captureBufferSegment = s.pc.memory.AllocateParagraphs((kCaptureBufferBytes + 15) / 16);
    a.state.inputPort = 0x379;
    s.host.deadlineNs = 10 * HeadlessHost::kSecond;
  }
  // The lines as a function of the clock, read at a port's pace of 2 us.
  ScriptedSource& Lines(ScriptedSource::Level level) {
    auto source = std::make_unique<ScriptedSource>(s.host, std::move(level));
    ScriptedSource& ref = *source;
    s.pc.ports.AttachStatusSource(0x379, std::move(source));
    return ref;
  }
  const uint8_t* Image() { return a.CaptureImage(); }
  long SamplesEqualTo(uint8_t value) {
    return std::count(Image() + 16, Image() + 16 + kSampleCount, value);
  }

  TestSession s;
  Analyzer& a = s.analyzer;
};

TEST_F(CaptureCommandsTest, StartCapturesWithDelayCountTwoAndLeavesViewAndTitleAlone) {
  ScriptedSource& source = Lines([](uint64_t, uint64_t) -> uint8_t { return 0x90; });
  a.state.viewStart = 1234;
  a.state.stride = 8;
  a.state.markerSlot = 700;
  a.state.markerTime = 55;
  a.state.timePerSample = Duration::Microseconds(3);
  a.state.titleLine = "Titel";
  ImmediateCapture(a);
  EXPECT_EQ(source.reads, kSampleCount);
  EXPECT_EQ(SamplesEqualTo(0x90), static_cast<long>(kSampleCount));
  EXPECT_EQ(a.state.viewStart, 1234);
  EXPECT_EQ(a.state.stride, 8);
  EXPECT_EQ(a.state.markerSlot, 700);
  EXPECT_EQ(a.state.markerTime, 55);
  EXPECT_EQ(a.state.timePerSample, Duration::Microseconds(3));
  EXPECT_EQ(a.state.titleLine, "Titel");
}

// Both commands count down two steps after every read, the trigger's wait as well as the capture.
TEST_F(CaptureCommandsTest, StartAndTriggCountDownTwoStepsAfterEachRead) {
  for (const bool triggered : {false, true}) {
    auto counting = std::make_unique<CountingSource>();
    CountingSource& source = *counting;
    s.pc.ports.AttachStatusSource(0x379, std::move(counting));
    if (triggered) {
      TriggeredCapture(a);
    } else {
      ImmediateCapture(a);
    }
    // TRIGG's reference (read 1, 0x01) is a single read, without a countdown; the wait reads 2 to
    // 15, and read 16 (0x10: bit 4 has risen) is the capture's first sample.
    const uint64_t counted = triggered ? source.reads - 1 : source.reads;
    EXPECT_EQ(counted, triggered ? 14 + kSampleCount : kSampleCount) << triggered;
    EXPECT_EQ(CountingSource::countdownSteps, 2 * counted) << triggered;
    EXPECT_EQ(Image()[kFirstSampleOffset], triggered ? 0x10 : 0x01) << triggered;
  }
}

TEST_F(CaptureCommandsTest, ACaptureWithAHeldUpStretchSaysSoInTheTitleAndOnlyThen) {
  ScriptedSource& source = Lines([](uint64_t, uint64_t) -> uint8_t { return 0x90; });
  ImmediateCapture(a);
  EXPECT_TRUE(s.host.notices.empty()) << "reads every 2 us, none held up";
  // Read 50,000 held up by 5 ms, inside the block of 256 reads from 49,920.
  source.capturesLength = 50000;
  source.nsPerCapture = 5 * kMs;
  source.reads = 0;
  ImmediateCapture(a);
  ASSERT_EQ(s.host.notices.size(), 1u);
  EXPECT_EQ(s.host.notices[0].text, "Aufnahme mit Lücke: 5,5 ms ohne Lesen nach Abtastwert 49.920");
  EXPECT_FALSE(s.host.notices[0].onTerminal);
  EXPECT_EQ(SamplesEqualTo(0x90), static_cast<long>(kSampleCount)) << "the screen shows the capture as ever";
  // The gap the capture's selection marked, which is the one F12's dump names.
  ASSERT_EQ(a.captureGaps.size(), 1u);
  EXPECT_EQ(a.captureGaps[0].firstSample, 49920u);
  const std::vector<Gap> inTheDump = a.captureTimeLine->Gaps();
  ASSERT_EQ(inTheDump.size(), 1u);
  EXPECT_EQ(inTheDump[0].firstSample, a.captureGaps[0].firstSample);
  EXPECT_EQ(inTheDump[0].length, a.captureGaps[0].length);
}

// An edge on bits 4..7 after 20 ms: the capture begins right after it, with delay count 2.
struct Edge {
  const char* what;
  uint8_t before, after;
};

class TriggerEdges : public CaptureCommandsTest, public ::testing::WithParamInterface<Edge> {};

TEST_P(TriggerEdges, AnyChannelChangeStartsTheCapture) {
  const Edge edge = GetParam();
  ScriptedSource& source = Lines([edge](uint64_t, uint64_t now) {
    return now < 20 * kMs ? edge.before : edge.after;
  });
  TriggeredCapture(a);
  EXPECT_EQ(SamplesEqualTo(edge.after), static_cast<long>(kSampleCount)) << edge.what;
  // A read every 2 us from 2 us on: the reference and the wait up to 20 ms (9,999 reads), then the
  // capture from the edge's read on.
  EXPECT_EQ(source.reads, 20 * kMs / 2000 - 1 + kSampleCount);
  // The export knows the capture began at the trigger; a START afterwards does not.
  EXPECT_EQ(CurrentCapture(a).triggerSample, std::optional<uint64_t>(0));
  ImmediateCapture(a);
  EXPECT_FALSE(CurrentCapture(a).triggerSample.has_value());
}

INSTANTIATE_TEST_SUITE_P(, TriggerEdges,
                         ::testing::Values(Edge{"rising bit 4", 0x05, 0x15}, Edge{"falling bit 7", 0xF0, 0x70},
                                           Edge{"falling bit 5", 0x2F, 0x0F},
                                           Edge{"several at once", 0x50, 0xA0}),
                         NameFrom<&Edge::what>{});

// The message stands alone on row 29 while the wait lasts: nothing of the pointer's readout that
// the main loop left there stays beside it ("Flanke ??50").
TEST_F(CaptureCommandsTest, TheWaitsMessageStandsAloneOnTheReadout) {
  Lines([](uint64_t, uint64_t) -> uint8_t { return 0xC0; });
  s.pc.console.EnterGraphicsMode();
  s.pc.console.SetColours(12);
  s.pc.console.Locate(29, 64);
  s.pc.console.PrintText(" TRIGG*-1234550");
  s.pc.console.Locate(29, 64);
  std::string during;
  s.host.At(20 * kMs, [&] { during = ScreenText(s.pc.screen, 29, 64, 80, 12); });
  s.host.KeyAt(50 * kMs, kEsc);
  TriggeredCapture(a);
  EXPECT_EQ(during, "Flanke ??        ");
}

TEST_F(CaptureCommandsTest, ChangesOfBitsZeroToThreeAloneNeverEndTheWait) {
  // Bits 0..3 count on every read; only ESC after 50 ms ends the wait, without a capture.
  Lines([](uint64_t read, uint64_t) { return static_cast<uint8_t>(0x30 | (read & 0x0F)); });
  s.host.KeyAt(50 * kMs, kEsc);
  TriggeredCapture(a);
  EXPECT_GE(s.host.NowNs(), 50 * kMs);
  EXPECT_EQ(SamplesEqualTo(0), static_cast<long>(kSampleCount));
  EXPECT_EQ(s.pc.keyboard.Pending(), 0u);
}

TEST_F(CaptureCommandsTest, AChangeAlreadyThereAtTheFirstTestStartsAtOnce) {
  // The reference read sees 0x40; the change happens while "Flanke ??" is printed, and the first
  // read of the wait, which sees it, is the capture's first sample.
  ScriptedSource& source = Lines([](uint64_t read, uint64_t) -> uint8_t { return read == 0 ? 0x40 : 0x00; });
  TriggeredCapture(a);
  EXPECT_EQ(source.reads, 1 + kSampleCount);
  EXPECT_EQ(SamplesEqualTo(0x00), static_cast<long>(kSampleCount));
}

TEST_F(CaptureCommandsTest, EscapeLeavesTheWaitWithoutCaptureAndOtherKeysStayWaiting) {
  Lines([](uint64_t, uint64_t) -> uint8_t { return 0xC0; });
  s.host.TypeAt(5 * kMs, "a");
  s.host.KeyAt(30 * kMs, kEsc);
  s.host.TypeAt(30 * kMs, "b");
  TriggeredCapture(a);
  EXPECT_GE(s.host.NowNs(), 30 * kMs);
  EXPECT_LT(s.host.NowNs(), 40 * kMs);  // within one service interval of the key
  EXPECT_EQ(SamplesEqualTo(0), static_cast<long>(kSampleCount));
  EXPECT_EQ(s.pc.keyboard.ReadKey(), "a");
  EXPECT_EQ(s.pc.keyboard.ReadKey(), "b");
  EXPECT_EQ(s.pc.keyboard.Pending(), 0u);
}

TEST_F(CaptureCommandsTest, AClickLeavesTheWaitWithoutCaptureAndStaysForTheMainLoop) {
  Lines([](uint64_t, uint64_t) -> uint8_t { return 0xC0; });
  s.host.ClickAt(30 * kMs, 75, 455);  // on QUIT, which the main loop then obeys
  TriggeredCapture(a);
  EXPECT_GE(s.host.NowNs(), 30 * kMs);
  EXPECT_LT(s.host.NowNs(), 40 * kMs);
  EXPECT_EQ(SamplesEqualTo(0), static_cast<long>(kSampleCount));
  uint16_t buttons = 0, x = 0, y = 0;
  s.pc.mouse.GetPointer(buttons, x, y);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(x, 75);
  EXPECT_EQ(y, 455);
}

TEST_F(CaptureCommandsTest, OtherKeysAloneDoNotEndTheWait) {
  Lines([](uint64_t, uint64_t now) -> uint8_t { return now < 80 * kMs ? 0x00 : 0x10; });
  s.host.TypeAt(10 * kMs, "x");
  TriggeredCapture(a);
  EXPECT_GE(s.host.NowNs(), 80 * kMs);
  EXPECT_EQ(SamplesEqualTo(0x10), static_cast<long>(kSampleCount));
  EXPECT_EQ(s.pc.keyboard.ReadKey(), "x");
}

TEST_F(CaptureCommandsTest, ClosingTheWindowDuringTheWaitEndsTheProgram) {
  Lines([](uint64_t, uint64_t) -> uint8_t { return 0x00; });
  s.host.CloseWindowAt(25 * kMs);
  try {
    TriggeredCapture(a);
    FAIL() << "the wait went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_LT(s.host.NowNs(), 35 * kMs);
  }
  EXPECT_EQ(SamplesEqualTo(0), static_cast<long>(kSampleCount));
}

}  // namespace
