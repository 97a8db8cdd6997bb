#include "recording/capture_export.h"

#include <iostream>

#include "recording/file_error_text.h"
#include "recording/vcd_writer.h"
#include "analyzer/analyzer.h"

std::string CaptureExportName(const WallTime& t) { return "lpt-" + CompactStamp(t) + ".vcd"; }

int ExportCapture(Analyzer& a) {
  const WallTime now = a.pc.host.LocalTime();
  const std::string name = CaptureExportName(now);
  // A calibration whose passes all overran the measuring time leaves a time per sample of 0; a
  // time scale must be at least one unit, so such a dump counts in microseconds.
  const int32_t period = a.state.timePerSample >= 1 ? a.state.timePerSample : 1;
  const int error = WriteVcdFile(name, a.CaptureImage(), period, now);
  // The screen belongs to the analyser; a failure goes to the terminal the program was started from.
  if (error != 0) std::cerr << "lptanalyzer: " << name << ": kann nicht geschrieben werden: " << FileErrorReason(error, true) << "\n";
  return error;
}

void InstallCaptureExport(Analyzer& a) {
  a.pc.onF12 = [&a] { ExportCapture(a); };
}
