#include "shell/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ports/signal_generator.h"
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
