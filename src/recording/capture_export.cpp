#include "recording/capture_export.h"

#include <iostream>

#include "analyzer/analyzer.h"
#include "recording/file_error_text.h"
#include "recording/vcd_writer.h"

std::string CaptureExportName(const WallTime& t) { return "lpt-" + CompactStamp(t) + ".vcd"; }

Capture CurrentCapture(Analyzer& a) {
  const uint8_t* samples = a.CaptureImage() + kFirstSampleOffset;
  Capture capture;
  capture.samples.assign(samples, samples + kSampleCount);
  if (a.captureTiming) {
    capture.timing = *a.captureTiming;
    if (const StatusSource* source = a.pc.ports.StatusSourceAt(static_cast<uint16_t>(a.state.inputPort)))
      capture.sourceName = source->Name();
  } else {
    // A loaded recording holds no time: its samples are the current time per sample apart.
    const Duration period = a.state.timePerSample > Duration() ? a.state.timePerSample : Duration::Microseconds(1);
    capture.timing = SampleTiming::Periodic(kSampleCount, period);
  }
  return capture;
}

int ExportCapture(Analyzer& a) {
  const WallTime now = a.pc.host.LocalTime();
  const std::string name = CaptureExportName(now);
  const int error = WriteVcdFile(name, CurrentCapture(a), now);
  // The screen belongs to the analyser; a failure goes to the terminal the program was started from.
  if (error != 0) std::cerr << "lptanalyzer: " << name << ": kann nicht geschrieben werden: " << FileErrorReason(error, true) << "\n";
  return error;
}

void InstallCaptureExport(Analyzer& a) {
  a.pc.onF12 = [&a] { ExportCapture(a); };
}
