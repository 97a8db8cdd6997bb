#include "shell/start_up.h"

#include <string>

#include "acquisition/capture_samples.h"
#include "acquisition/gap_notice.h"
#include "core/cp437.h"
#include "analyzer/screen_layout.h"
#include "core/program_exit.h"
#include "analyzer/analyzer.h"
#include "pc/port_bus.h"
#include "shell/redraw_screen.h"

namespace {
constexpr uint32_t kCaptureBufferParagraphs = (kCaptureBufferBytes + 15) / 16;
// imageSegment is a signed 16-bit paragraph number: the whole buffer must lie below 512 KiB.
constexpr uint32_t kImageSegmentLimit = 0x8000;
constexpr uint16_t kMouseInstalled = 0xFFFF;

std::string Banner(const Machine& pc, uint16_t port) {
  std::string banner = "Logikanalysator  4 Kan\x84le";
  if (const PortSource* source = pc.ports.StatusSourceAt(port)) banner += "  " + Utf8ToCp437(source->Name());
  if (banner.size() > kTitleLineMax) banner.resize(kTitleLineMax);
  return banner;
}
}  // namespace

void StartUp(Analyzer& a) {
  Machine& pc = a.pc;

  a.captureBufferSegment = pc.memory.AllocateParagraphs(kCaptureBufferParagraphs);
  if (a.captureBufferSegment + kCaptureBufferParagraphs > kImageSegmentLimit) ErrorReport(7);

  AnalyzerState& s = a.state;
  s.inputPort = PortBus::kPrinterStatusPort;
  s.timePerSample = Duration::Microseconds(2);
  s.stride = 1;
  s.viewStart = 0;
  s.markerSlot = 16;
  s.markerTime = 0;
  s.cursorTime = 0;
  s.titleLine = Banner(pc, static_cast<uint16_t>(s.inputPort));

  pc.console.ClearScreen();
  pc.console.EnterGraphicsMode();

  if (pc.mouse.Reset() != kMouseInstalled) {
    // Printed here and, once the window is gone, on the terminal.
    pc.console.PrintText("*** Maus fehlt ! ***");
    pc.console.NewLine();
    EndProgram(1, "*** Maus fehlt ! ***");
  }

  // A capture that takes long (a source at a slow pace) shows the screen first, with its progress.
  if (CaptureSamples(a, 1, RedrawScreen)) TellCaptureGaps(a);
}
