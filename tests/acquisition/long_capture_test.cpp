// Captures that take long: the generator at a pace of a millisecond a read takes 65 s for the
// 64,896 samples of one. After half a second the window is served again, shows how far the capture
// has come, and ESC, a click, closing the window or a stop signal end it; a capture of ordinary
// length runs with nothing between its reads.
#include "acquisition/long_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>

#include "acquisition/calibration.h"
#include "acquisition/capture_commands.h"
#include "acquisition/capture_samples.h"
#include "core/stop_request.h"
#include "ports/signal_generator.h"
#include "support/case_names.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace {
constexpr uint64_t kMs = HeadlessHost::kMs;
constexpr uint64_t kSecond = HeadlessHost::kSecond;
constexpr Key kEsc{27, ScanCode::kEscape};
constexpr uint8_t kOldSample = 0x5A;  // what the image holds before the capture

TEST(CaptureProgressText, SamplesReadOfTheCaptureInFifteenCharacters) {
  EXPECT_EQ(CaptureProgressText(0, 64896), "    0 von 64896");
  EXPECT_EQ(CaptureProgressText(517, 64896), "  517 von 64896");
  EXPECT_EQ(CaptureProgressText(64896, 64896), "64896 von 64896");
}

class LongCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.captureBufferSegment = s.pc.memory.AllocateParagraphs((kCaptureBufferBytes + 15) / 16);
    a.state.inputPort = 0x379;
    s.host.deadlineNs = 600 * kSecond;
    s.pc.console.EnterGraphicsMode();
    s.pc.mouse.Reset();
    // As the redraw and the main loop leave the screen for a command (the reset hides the pointer).
    s.pc.console.SetColours(12);
    // A capture of before: its samples, and a time line the new capture must not replace.
    std::fill(Image() + kFirstSampleOffset, Image() + kFirstSampleOffset + kSampleCount, kOldSample);
    a.captureTimeLine = TimeLine::Periodic(kSampleCount, Duration::Microseconds(2));
    a.imageHoldsCapture = true;
  }
  void TearDown() override { ClearStopSignal(); }

  // The generator at `pace` a read.
  void Generator(Duration pace) {
    s.pc.ports.AttachStatusSource(0x379, std::make_unique<SignalGenerator>(s.host, pace));
  }
  uint8_t* Image() { return a.CaptureImage(); }
  long SamplesEqualTo(uint8_t value) {
    return std::count(Image() + kFirstSampleOffset, Image() + kFirstSampleOffset + kSampleCount, value);
  }
  // The progress readout: row 29 from column 64, in the text colour of the panel.
  std::string Row29() { return ScreenText(s.pc.screen, 29, 64, 78, 12); }
  // The samples named by the notice of a capture that was left.
  static uint64_t SamplesInNotice(const std::string& notice) {
    const std::string head = "Aufnahme abgebrochen nach ";
    const std::string tail = " von 64.896 Abtastwerten, nicht übernommen";
    if (notice.rfind(head, 0) != 0 || notice.size() < head.size() + tail.size() ||
        notice.compare(notice.size() - tail.size(), tail.size(), tail) != 0)
      return UINT64_MAX;
    std::string digits = notice.substr(head.size(), notice.size() - head.size() - tail.size());
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    return std::stoull(digits);
  }

  TestSession s;
  Analyzer& a = s.analyzer;
};

TEST_F(LongCaptureTest, ACaptureOfOrdinaryLengthIsNotServedAndLeavesTheKeysWaiting) {
  // At the pace of a real port (130 ms) an ESC during the capture waits for the main loop.
  Generator(Duration::Microseconds(2));
  s.host.KeyAt(60 * kMs, kEsc);
  const uint64_t services = s.host.serviceCalls;
  ImmediateCapture(a);
  EXPECT_EQ(s.host.serviceCalls, services);
  EXPECT_EQ(s.pc.keyboard.Pending(), 0u) << "the key has not even been taken from the host yet";
  s.pc.host.Service();
  EXPECT_EQ(s.pc.keyboard.Pending(), 1u);
  EXPECT_EQ(SamplesEqualTo(kOldSample), 0);
  EXPECT_TRUE(s.host.notices.empty());
  EXPECT_EQ(Row29(), std::string(15, ' '));
}

TEST_F(LongCaptureTest, ShowsItsProgressAfterHalfASecondWithThePointerAndTakesAllSamples) {
  Generator(Duration::Milliseconds(1));
  std::string early, later;
  uint64_t firstServiceNs = 0, earlyNs = 0;
  bool pointerShown = false;
  s.host.At(1 * kMs, [&] { firstServiceNs = s.host.NowNs(); });
  s.host.At(1500 * kMs, [&] {
    early = Row29();
    earlyNs = s.host.NowNs();
    pointerShown = s.pc.mouse.PointerShown();
  });
  s.host.At(30 * kSecond, [&] { later = Row29(); });
  const bool captured = CaptureSamples(a, 2);
  EXPECT_TRUE(captured);
  // Nothing serves the window in the first half second: the script's first action waits for it.
  EXPECT_GE(firstServiceNs, LongCapture::kQuietNs);
  EXPECT_LT(firstServiceNs, LongCapture::kQuietNs + LongCapture::kServeEveryNs + 10 * kMs);
  // Read a millisecond apart from 1 ms on (after the warm-up read at 0): as many as the
  // milliseconds gone, up to the step that ran last.
  const auto shown = [](const std::string& row) { return std::stoull(row.substr(0, 5)); };
  ASSERT_EQ(early.substr(5), " von 64896") << early;
  EXPECT_LE(shown(early), earlyNs / kMs);
  EXPECT_GE(shown(early), earlyNs / kMs - 6);
  EXPECT_TRUE(pointerShown);
  ASSERT_EQ(later.substr(5), " von 64896") << later;
  EXPECT_GE(shown(later), 29900u);
  // The whole capture, a millisecond a sample, and row 29 and the pointer as they were.
  EXPECT_EQ(SamplesEqualTo(kOldSample), 0);
  ASSERT_TRUE(a.captureTimeLine);
  EXPECT_EQ(a.captureTimeLine->Samples(), kSampleCount);
  EXPECT_EQ(a.captureTimeLine->MeanPeriod(), Duration::Milliseconds(1));
  EXPECT_EQ(Row29(), std::string(15, ' '));
  EXPECT_FALSE(s.pc.mouse.PointerShown());
  EXPECT_TRUE(s.host.notices.empty());
}

// Keys typed while a capture runs long are the capture's: none of them waits for the next prompt,
// and the capture, which only ESC leaves, runs to its end.
TEST_F(LongCaptureTest, KeysTypedDuringALongCaptureAreDroppedByIt) {
  Generator(Duration::Milliseconds(1));
  s.host.TypeAt(2 * kSecond, "abc");
  s.host.TypeAt(40 * kSecond, "name\r");
  EXPECT_TRUE(CaptureSamples(a, 2));
  EXPECT_EQ(SamplesEqualTo(kOldSample), 0);
  s.pc.host.Service();
  EXPECT_EQ(s.pc.keyboard.Pending(), 0u);
  EXPECT_TRUE(s.host.notices.empty());
}

// What ends a capture that runs long, at 2 s into it (about 2,000 of 64,896 samples read).
struct Ending {
  const char* what;
  void (*send)(HeadlessHost& host, uint64_t at);
  int programEndStatus;  // -1: the capture is left and the window goes on
};

const Ending kEndings[] = {
    {"escape", [](HeadlessHost& host, uint64_t at) { host.KeyAt(at, kEsc); }, -1},
    {"click", [](HeadlessHost& host, uint64_t at) { host.ClickAt(at, 75, 455); }, -1},
    {"window closed", [](HeadlessHost& host, uint64_t at) { host.CloseWindowAt(at); }, 0},
    {"stop signal", [](HeadlessHost& host, uint64_t at) { host.At(at, [] { NoteStopSignal(SIGTERM); }); },
     128 + SIGTERM},
};

class LongCaptureEnding : public LongCaptureTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(LongCaptureEnding, WithinAServicePeriodAndTheImageAndTimeLineStayThoseOfBefore) {
  const Ending ending = GetParam();
  Generator(Duration::Milliseconds(1));
  const TimeLine before = *a.captureTimeLine;
  ending.send(s.host, 2 * kSecond);
  int status = -1;
  try {
    ImmediateCapture(a);
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, ending.programEndStatus);
  EXPECT_GE(s.host.NowNs(), 2 * kSecond);
  EXPECT_LT(s.host.NowNs(), 2 * kSecond + LongCapture::kServeEveryNs + 10 * kMs);
  // No part of a capture reaches the image or the time line that F12 exports.
  EXPECT_EQ(SamplesEqualTo(kOldSample), static_cast<long>(kSampleCount));
  ASSERT_TRUE(a.captureTimeLine);
  EXPECT_EQ(a.captureTimeLine->Marks(), before.Marks());
  EXPECT_TRUE(a.imageHoldsCapture);
  EXPECT_TRUE(a.portReading.ok());
  if (ending.programEndStatus != -1) return;  // the program ends: nothing more is shown
  ASSERT_EQ(s.host.notices.size(), 1u);
  const uint64_t read = SamplesInNotice(s.host.notices[0].text);
  EXPECT_GE(read, 1900u) << s.host.notices[0].text;
  EXPECT_LE(read, 2100u) << s.host.notices[0].text;
  EXPECT_FALSE(s.host.notices[0].onTerminal);
  EXPECT_EQ(Row29(), std::string(15, ' '));
  EXPECT_FALSE(s.pc.mouse.PointerShown());
  // ESC is taken; the click waits for the main loop, which acts on it there.
  EXPECT_EQ(s.pc.keyboard.Pending(), 0u);
  uint16_t buttons = 0, x = 0, y = 0;
  s.pc.mouse.GetPointer(buttons, x, y);
  EXPECT_EQ(buttons != 0, std::string(ending.what) == "click");
}

INSTANTIATE_TEST_SUITE_P(, LongCaptureEnding, ::testing::ValuesIn(kEndings), NameFrom<&Ending::what>{});

TEST_F(LongCaptureTest, TriggersWaitAndTheCaptureAfterTheEdgeAreLeftByEscape) {
  Generator(Duration::Milliseconds(1));
  a.captureTrigger.reset();
  s.host.KeyAt(3 * kSecond, kEsc);
  TriggeredCapture(a);
  EXPECT_LT(s.host.NowNs(), 3 * kSecond + LongCapture::kServeEveryNs + 10 * kMs);
  EXPECT_FALSE(a.captureTrigger.has_value());
  EXPECT_EQ(SamplesEqualTo(kOldSample), static_cast<long>(kSampleCount));
  ASSERT_EQ(s.host.notices.size(), 1u);
  EXPECT_NE(SamplesInNotice(s.host.notices[0].text), UINT64_MAX) << s.host.notices[0].text;
}

TEST_F(LongCaptureTest, ACalibrationWhosePassIsLeftKeepsTheTimeBase) {
  Generator(Duration::Milliseconds(1));
  a.state.timePerSample = Duration::Microseconds(2);
  s.host.KeyAt(5 * kSecond, kEsc);
  CalibrateTimeBase(a);
  EXPECT_EQ(a.state.timePerSample, Duration::Microseconds(2));
  EXPECT_EQ(SamplesEqualTo(kOldSample), static_cast<long>(kSampleCount));
  ASSERT_FALSE(s.host.notices.empty());
  EXPECT_NE(SamplesInNotice(s.host.notices[0].text), UINT64_MAX) << s.host.notices[0].text;
}

}  // namespace
