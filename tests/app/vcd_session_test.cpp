// The F12 export on a whole machine: after a calibration, and on the signal generator's capture,
// decoded by sigrok-cli's UART decoder as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "acquisition/calibration.h"
#include "acquisition/capture_commands.h"
#include "ports/signal_generator.h"
#include "app/command_line.h"
#include "recording/capture_export.h"
#include "recording/recording_file.h"
#include "shell/start_up.h"
#include "support/session.h"
#include "support/temp_directory.h"
#include "support/test_sources.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Started as the program starts, with its F12 export, in a scratch current directory.
struct Started {
  explicit Started(const std::function<std::unique_ptr<PortSource>(HeadlessHost&)>& source) {
    s.pc.ports.AttachStatusSource(PortBus::kPrinterStatusPort, source(s.host));
    StartUp(s.analyzer);
    InstallCaptureExport(s.analyzer);
  }
  // F12 as the host delivers it; returns the name of the file it wrote.
  std::string PressF12(const OutputFormat& format = DefaultFormat()) {
    InstallCaptureExport(s.analyzer, format);
    const std::string name = CaptureExportName(s.host.LocalTime(), format);
    s.host.KeyAt(s.host.NowNs(), Key{0, ScanCode::kF12});
    s.host.Service();
    return name;
  }
  TempDirectory dir;
  TestSession s;
};

TEST(VcdSession, ACaptureOfThisRunIsStampedWithItsMeasuredTimes) {
  // A port that takes 1.37 us a read. Before any calibration the screen counts 2 us a sample;
  // the dump has the times the capture really took.
  Started m([](HeadlessHost& host) {
    return std::make_unique<ScriptedSource>(
        host, [](uint64_t i, uint64_t) { return static_cast<uint8_t>((i & 64) ? 0x10 : 0); }, 1370);
  });
  ASSERT_EQ(m.s.analyzer.state.timePerSample, Duration::Microseconds(2));
  const std::string vcd = Contents(m.PressF12());
  EXPECT_NE(vcd.find("one sample every 1.37 us (measured, Testquelle)"), std::string::npos) << vcd.substr(0, 400);
  EXPECT_NE(vcd.find("$timescale 100 ns $end"), std::string::npos);
  // The line changes every 64 reads: at 87.68 us, #877 in units of 100 ns (50 ns at most off,
  // within 5 % of a sample).
  EXPECT_NE(vcd.find("\n#877\n"), std::string::npos);
}

TEST(VcdSession, AfterACalibrationALoadedRecordingCarriesTheCalibratedPeriod) {
  // A port that takes 5 us a read: a pass lasts 0.32 s, the calibration finds 5 us a sample.
  Started m([](HeadlessHost& host) {
    return std::make_unique<ScriptedSource>(
        host, [](uint64_t i, uint64_t) { return static_cast<uint8_t>((i & 64) ? 0x10 : 0); }, 5000);
  });
  CalibrateTimeBase(m.s.analyzer);
  ASSERT_EQ(m.s.analyzer.state.timePerSample, Duration::Microseconds(5));
  // A recording holds no time: once loaded, its samples are the calibrated period apart.
  m.s.analyzer.captureTimeLine.reset();
  const std::string vcd = Contents(m.PressF12());
  EXPECT_NE(vcd.find("one sample every 5 us (as given)"), std::string::npos) << vcd.substr(0, 400);
  EXPECT_NE(vcd.find("$timescale 1 us $end"), std::string::npos);
  // The samples of the calibration's last pass: the line changes every 64 reads, 320 us.
  EXPECT_NE(vcd.find("\n#320\n"), std::string::npos);
}

bool SigrokInstalled() { return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0; }

// The bytes sigrok-cli's UART decoder reads on select from a dump, or from a session (.sr), which
// it opens without an input option.
std::string Decoded(const std::string& file) {
  const std::string decoded = file + ".bin";
  const std::string input = file.ends_with(".sr") ? "-i " + file : "-I vcd -i " + file;
  const std::string command = "sigrok-cli " + input + " -P uart:rx=select:baudrate=9600 -B uart=rx >" +
                              decoded + " 2>sigrok.err";
  EXPECT_EQ(std::system(command.c_str()), 0) << Contents("sigrok.err");
  return Contents(decoded);
}

// The generator's text as many times as whole bursts fit into one capture at this pace.
std::string TextOfWholeBursts(uint64_t paceNs) {
  const uint64_t captureNs = uint64_t{kSampleCount} * paceNs;
  std::string text;
  for (uint64_t start = SignalGenerator::kBurstStartNs; start + SignalGenerator::kBurstNs <= captureNs;
       start += SignalGenerator::kPeriodNs)
    text += SignalGenerator::kText;
  return text;
}

// A port read costs what it costs: at every pace a real port may have, the UART decoder reads the
// text from the F12 dump (measured times) and from --vcd with the period given.
class SigrokAtPace : public ::testing::TestWithParam<uint64_t> {};

TEST_P(SigrokAtPace, DecodesTheGeneratorsTextFromSelect) {
  if (!SigrokInstalled())
    GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli): the decoder test cannot run";
  const uint64_t paceNs = GetParam();
  const Duration pace = Duration::Nanoseconds(static_cast<int64_t>(paceNs));
  Started m([](HeadlessHost& host) { return std::make_unique<SignalGenerator>(host); });
  // A generator started just now: the capture begins at its first instant.
  m.s.pc.ports.AttachStatusSource(PortBus::kPrinterStatusPort, std::make_unique<SignalGenerator>(m.s.host, pace));
  ImmediateCapture(m.s.analyzer);
  const std::string expected = TextOfWholeBursts(paceNs);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Decoded(m.PressF12()), expected) << "F12 at " << paceNs << " ns a sample";
  // The window started with --format sr: F12 writes a session of the same samples.
  const OutputFormat* session = FormatNamed("sr");
  ASSERT_NE(session, nullptr);
  const std::string sr = m.PressF12(*session);
  EXPECT_TRUE(sr.ends_with(".sr")) << sr;
  EXPECT_EQ(Decoded(sr), expected) << "F12 into a session at " << paceNs << " ns a sample";

  // The same samples saved as a recording, which holds no time, and turned into a dump with the
  // period given on the command line.
  // SAVE writes through the byte-access segment, which the renderer leaves on the image.
  m.s.pc.memory.SetByteAccessSegment(static_cast<uint16_t>(m.s.analyzer.state.imageSegment));
  ASSERT_EQ(WriteRecording(m.s.analyzer, "PACE.LOG"), 0);
  const std::string period = "--period=" + std::to_string(paceNs) + "ns";
  const char* argv[] = {"lptanalyzer", "--vcd", "PACE.LOG", "pace.vcd", period.c_str()};
  std::ostringstream out, err;
  ASSERT_EQ(RunCommandLine(5, argv, out, err), 0) << err.str();
  EXPECT_EQ(Decoded("pace.vcd"), expected) << "--vcd --period at " << paceNs << " ns a sample";
  const char* toSession[] = {"lptanalyzer", "--vcd", "PACE.LOG", "pace.sr", period.c_str()};
  ASSERT_EQ(RunCommandLine(5, toSession, out, err), 0) << err.str();
  EXPECT_EQ(Decoded("pace.sr"), expected) << "--vcd into a session at " << paceNs << " ns a sample";
}

INSTANTIATE_TEST_SUITE_P(, SigrokAtPace, ::testing::Values(1000, 1370, 1500, 2000, 2600, 20000),
                         [](const auto& p) { return std::to_string(p.param) + "ns"; });

}  // namespace
