// Today's dumps against the golden files made before the capture model was unified
// (tests/golden/README.md): the same deterministic source and clock must give the same bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "acquisition/capture_commands.h"
#include "capture/stream_capture.h"
#include "capture/trigger_parser.h"
#include "ports/signal_generator.h"
#include "recording/capture_export.h"
#include "capture/recording_capture_sink.h"
#include "capture/vcd_capture_sink.h"
#include "support/vcd_dump.h"
#include "shell/redraw_screen.h"
#include "shell/start_up.h"
#include "support/session.h"
#include "support/test_sources.h"

namespace {

// The VCD sink and WriteVcd are handed their date, so a fixed one keeps the dumps the same from
// run to run.
const WallTime kDate{2026, 12, 24, 1, 2, 3};

// Reads in binary so that line ends count in the comparison. A file that cannot be opened fails
// here by name and yields an empty text, and the test goes on.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(LPT_SOURCE_DIR) + "/tests/golden/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The generator's levels at 1.37 us a read on the test host's clock, held up 5 ms every 100,000 reads.
std::unique_ptr<ScriptedSource> Generator(HeadlessHost& host) {
  // The level follows the clock, not the read's number: a hold-up therefore skips 5 ms of the
  // signal instead of delaying it.
  auto source = std::make_unique<ScriptedSource>(
      host, [](uint64_t, uint64_t now) { return SignalGenerator::LevelAt(now); }, 1370);
  source->capturesLength = 100000;
  source->nsPerCapture = 5000000;
  return source;
}

// Each call builds its own host and source, so every capture starts from the same clock. The sink
// writes through a reference to `text`, which must therefore be declared before it.
std::string Stream(const CaptureLimits& limits, bool recording) {
  HeadlessHost host;
  auto source = Generator(host);
  std::string text;
  const auto write = [&](std::string_view t) {
    text += t;
    return Result<void>();
  };
  std::unique_ptr<SampleSink> sink;
  if (recording) sink = std::make_unique<RecordingCaptureSink>(write);
  else sink = std::make_unique<VcdCaptureSink>(write, kDate);
  StreamCaptureSettings settings;
  settings.limits = limits;
  // Stays 0 throughout: only the limits end the capture.
  std::atomic<int> interrupt{0};
  RunStreamCapture(*source, host, *sink, settings, interrupt, nullptr);
  return text;
}

TEST(GoldenDump, TheStreamedDumpsAndRecordingAreWhatTheyWere) {
  CaptureLimits triggered;
  // The 1,000 pretrigger samples count towards the 300,000, and the length spans several hold-ups.
  triggered.samples = 300000;
  triggered.trigger = *ParseTrigger("busy_raw=r", LineSelection::Screen());
  triggered.pretrigger = 1000;
  EXPECT_EQ(Stream(triggered, false), Golden("stream_trigger.vcd"));

  CaptureLimits window;
  // Shorter than the 100,000 reads between hold-ups. Both sinks get the same limits, so dump and
  // recording describe the same samples.
  window.samples = 64896;
  EXPECT_EQ(Stream(window, false), Golden("stream_64896.vcd"));
  EXPECT_EQ(Stream(window, true), Golden("stream_64896.log"));

  CaptureLimits timed;
  // 100,000 reads take 137 ms, so this capture runs through the first hold-up.
  timed.duration = Duration::Milliseconds(250);
  EXPECT_EQ(Stream(timed, false), Golden("stream_time.vcd"));
}

// FNV-1a: the screen and the image are compared by a fingerprint taken from the same session then.
uint64_t Fingerprint(const uint8_t* bytes, size_t n) {
  // The product wraps modulo 2^64, as FNV-1a intends. Each byte is mixed in before the
  // multiplication, so the order of the bytes matters too.
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

// The source is attached before StartUp, so that start and capture both run on the generator. The
// screen is hashed only after RedrawScreen; a differing fingerprint tells that a byte changed, not
// which one.
TEST(GoldenDump, StartThenF12GivesTheSameImageScreenAndDump) {
  TestSession s;
  s.pc.ports.AttachStatusSource(PortBus::kPrinterStatusPort, Generator(s.host));
  StartUp(s.analyzer);
  ImmediateCapture(s.analyzer);
  EXPECT_EQ(WriteVcd(CurrentCapture(s.analyzer), kDate), Golden("f12_start.vcd"));
  RedrawScreen(s.analyzer);
  EXPECT_EQ(Fingerprint(s.analyzer.CaptureImage(), 65000), 0xbb0ebdfa459b0305ull) << "the capture image";
  EXPECT_EQ(Fingerprint(s.pc.screen.Data(), 640 * 480), 0x11a32571f233c9ebull) << "the screen after the redraw";
}

}  // namespace
