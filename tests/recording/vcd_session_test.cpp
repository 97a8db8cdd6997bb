// The F12 export on a whole machine: after a calibration, and on the signal generator's capture,
// decoded by sigrok-cli's UART decoder as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "acquisition/calibration.h"
#include "acquisition/capture_commands.h"
#include "ports/signal_generator.h"
#include "recording/capture_export.h"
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
  explicit Started(const std::function<std::unique_ptr<StatusSource>(HeadlessHost&)>& source) {
    s.pc.ports.AttachStatusSource(PortBus::kPrinterStatusPort, source(s.host));
    StartUp(s.analyzer);
    InstallCaptureExport(s.analyzer);
  }
  // F12 as the host delivers it; returns the name of the file it wrote.
  std::string PressF12() {
    const std::string name = CaptureExportName(s.host.LocalTime());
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
  m.s.analyzer.captureTiming.reset();
  const std::string vcd = Contents(m.PressF12());
  EXPECT_NE(vcd.find("one sample every 5 us (as given)"), std::string::npos) << vcd.substr(0, 400);
  EXPECT_NE(vcd.find("$timescale 1 us $end"), std::string::npos);
  // The samples of the calibration's last pass: the line changes every 64 reads, 320 us.
  EXPECT_NE(vcd.find("\n#320\n"), std::string::npos);
}

bool SigrokInstalled() { return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0; }

TEST(VcdSession, SigrokDecodesTheGeneratorsTextFromSelect) {
  if (!SigrokInstalled())
    GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli): the decoder test cannot run";
  Started m([](HeadlessHost& host) { return std::make_unique<SignalGenerator>(host); });
  // A generator started just now: the capture begins at its first instant, 2 us a sample as the
  // start value of the time per sample says.
  m.s.pc.ports.AttachStatusSource(PortBus::kPrinterStatusPort, std::make_unique<SignalGenerator>(m.s.host));
  ImmediateCapture(m.s.analyzer);
  const std::string vcd = m.PressF12();

  const std::string decoded = "decoded.bin";
  const std::string command = "sigrok-cli -I vcd -i " + vcd +
                              " -P uart:rx=select:baudrate=9600 -B uart=rx >" + decoded + " 2>sigrok.err";
  ASSERT_EQ(std::system(command.c_str()), 0) << Contents("sigrok.err");
  const std::string text(SignalGenerator::kText);
  const std::string bytes = Contents(decoded);
  // A capture of 129.8 ms from the generator's start holds the bursts at 5 ms and 105 ms whole.
  EXPECT_EQ(bytes, text + text);
}

}  // namespace
