#include "shell/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ports/signal_generator.h"
#include "recording/capture_export.h"
#include "support/screen_text.h"
#include "support/session.h"
#include "support/test_sources.h"

namespace {

class StartUpTest : public ::testing::Test {
 protected:
  CountingSource& AttachCounting() {
    auto source = std::make_unique<CountingSource>(&s.pc);
    CountingSource& ref = *source;
    s.pc.ports.AttachStatusSource(0x379, std::move(source));
    return ref;
  }
  TestSession s;
  Analyzer& a = s.analyzer;
};

TEST_F(StartUpTest, WithAMouseSetsTheStartValuesAndTakesTheFirstCaptureWithDelayCountOne) {
  CountingSource& source = AttachCounting();
  StartUp(a);

  const AnalyzerState& st = a.state;
  EXPECT_EQ(st.inputPort, 0x379);
  EXPECT_EQ(st.timePerSample, Duration::Microseconds(2));
  EXPECT_EQ(st.stride, 1);
  EXPECT_EQ(st.viewStart, 0);
  EXPECT_EQ(st.markerSlot, 16);
  EXPECT_EQ(st.markerTime, 0);
  EXPECT_EQ(st.cursorTime, 0);
  EXPECT_EQ(st.mouseX, 0);
  EXPECT_EQ(st.mouseButtons, 0);
  EXPECT_EQ(st.commandLabel, "");
  EXPECT_EQ(st.noteText, "");
  EXPECT_EQ(st.fileName, "");

  // The buffer: whole paragraphs, all of it below 512 KiB so the segment fits its field.
  EXPECT_GT(a.captureBufferSegment, 0x0040 + 1);
  EXPECT_LE(a.captureBufferSegment + 4096u, 0x8000u);
  EXPECT_EQ(st.imageSegment, static_cast<int16_t>(a.captureBufferSegment));

  // One capture with delay count 1, with interrupts masked, and the rest of the buffer zero.
  EXPECT_EQ(source.reads, kSampleCount);
  EXPECT_EQ(CountingSource::countdownSteps, kSampleCount);
  EXPECT_EQ(source.readsWithInterruptsEnabled, 0u);
  EXPECT_EQ(*s.pc.memory.At(0x0040, 0xE2), 1);
  const uint8_t* buffer = a.CaptureImage();
  EXPECT_TRUE(std::all_of(buffer, buffer + 16, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(buffer[16], 1);
  EXPECT_TRUE(std::all_of(buffer + 64912, buffer + kCaptureBufferBytes, [](uint8_t b) { return b == 0; }));
}

TEST_F(StartUpTest, TheBannerNamesTheInputSource) {
  s.pc.ports.AttachStatusSource(0x379, std::make_unique<SignalGenerator>(s.host));
  StartUp(a);
  EXPECT_EQ(a.state.titleLine, "Logikanalysator  4 Kan\x84le  Signalgenerator");
}

TEST_F(StartUpTest, TheBannerKeepsToSeventyOneCharacters) {
  struct Case {
    std::string name, banner;
  };
  const std::string head = "Logikanalysator  4 Kan\x84le  ";
  const std::string longName = "Druckerport /dev/parport0123456789012345678901234567890123456789";
  for (const Case& c : {Case{"Druckerport /dev/parport0", head + "Druckerport /dev/parport0"},
                        Case{"Druckerport 379h", head + "Druckerport 379h"},
                        Case{longName, (head + longName).substr(0, 71)}}) {
    TestSession session;
    session.pc.ports.AttachStatusSource(
        0x379, std::make_unique<ScriptedSource>(session.host, [](uint64_t, uint64_t) -> uint8_t { return 0; }, 2000,
                                                c.name));
    StartUp(session.analyzer);
    EXPECT_EQ(session.analyzer.state.titleLine, c.banner);
    EXPECT_LE(session.analyzer.state.titleLine.size(), 71u);
  }
}

// A source at a slow pace, a millisecond a read: the first capture would take 65 s. The whole
// screen comes first, with the capture's progress on row 29; ESC leaves the capture, and the
// screen after it shows none: the image is the zero fill of start-up, of which F12 exports nothing.
TEST_F(StartUpTest, AtASlowPaceTheScreenComesFirstAndEscapeLeavesTheCaptureWithNoneTaken) {
  constexpr uint64_t kMs = HeadlessHost::kMs;
  s.pc.ports.AttachStatusSource(0x379, std::make_unique<SignalGenerator>(s.host, Duration::Milliseconds(1)));
  bool panelDrawn = false;
  std::string title, progress;
  s.host.At(900 * kMs, [&] {
    panelDrawn = s.pc.screen.Pixel(0, 410) == 7 && s.pc.screen.Pixel(500, 470) == 7;
    title = ScreenText(s.pc.screen, 1, 10, 51, 7);
    progress = ScreenText(s.pc.screen, 29, 64, 78, 12);
  });
  s.host.KeyAt(2000 * kMs, Key{27, ScanCode::kEscape});
  StartUp(a);
  EXPECT_LT(s.host.NowNs(), 2100 * kMs);
  EXPECT_TRUE(panelDrawn);
  EXPECT_EQ(title, "Logikanalysator  4 Kan\x84le  Signalgenerator");
  EXPECT_EQ(progress.substr(5), " von 64896") << progress;
  EXPECT_FALSE(a.imageHoldsCapture);
  EXPECT_FALSE(a.captureTimeLine);
  const uint8_t* buffer = a.CaptureImage();
  EXPECT_TRUE(std::all_of(buffer, buffer + kCaptureBufferBytes, [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(s.pc.mouse.PointerShown()) << "the redraw that follows start-up shows it";
  ASSERT_EQ(s.host.notices.size(), 1u);
  EXPECT_EQ(s.host.notices[0].text.rfind("Aufnahme abgebrochen nach ", 0), 0u) << s.host.notices[0].text;
  EXPECT_FALSE(ExportCapture(a).written.ok()) << "F12 has nothing to export";
}

// QUIT during that capture ends the program: the click leaves the capture, the main loop takes it.
TEST_F(StartUpTest, AtASlowPaceQuitDuringTheFirstCaptureEndsTheProgram) {
  constexpr uint64_t kMs = HeadlessHost::kMs;
  s.pc.ports.AttachStatusSource(0x379, std::make_unique<SignalGenerator>(s.host, Duration::Milliseconds(1)));
  s.host.ClickAt(1500 * kMs, 75, 455);
  const ProgramExit exit = s.Run();
  EXPECT_EQ(exit.status, 0);
  EXPECT_LT(s.host.NowNs(), 1800 * kMs);
  EXPECT_FALSE(a.imageHoldsCapture);
}

TEST_F(StartUpTest, WithoutAMouseTheProgramEndsWithTheMessageAndNoCapture) {
  CountingSource& source = AttachCounting();
  s.host.mousePresent = false;
  const ProgramExit exit = s.Run();
  EXPECT_NE(exit.status, 0);
  EXPECT_EQ(exit.terminalText, "*** Maus fehlt ! ***");
  EXPECT_TRUE(s.host.shutDown);  // the text goes to the terminal once the window is gone
  EXPECT_EQ(source.reads, 0u);
  EXPECT_EQ(a.state.imageSegment, 0);
  const uint8_t* buffer = a.CaptureImage();
  EXPECT_TRUE(std::all_of(buffer, buffer + kCaptureBufferBytes, [](uint8_t b) { return b == 0; }));
}

}  // namespace
