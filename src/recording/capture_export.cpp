#include "recording/capture_export.h"

#include <span>

#include "analyzer/analyzer.h"
#include "pc/export_file.h"
#include "capture/output_format.h"

std::string CaptureExportName(const WallTime& t, const OutputFormat& format) {
  return ExportStem(t) + std::string(format.endings.front());
}

Capture CurrentCapture(Analyzer& a) {
  // A loaded recording holds no time: its samples are the current time per sample apart.
  const Duration period = a.state.timePerSample > Duration() ? a.state.timePerSample : Duration::Microseconds(1);
  Capture capture = CaptureOfImage(a.CaptureImage(), period);
  if (a.captureTimeLine) {
    capture.timeLine = *a.captureTimeLine;
    capture.triggerSample = a.captureTrigger;
    if (const PortSource* source = a.pc.ports.StatusSourceAt(static_cast<uint16_t>(a.state.inputPort)))
      capture.sourceName = source->Name();
  }
  return capture;
}

NewFile ExportCapture(Analyzer& a, const OutputFormat& format) {
  const WallTime now = a.pc.host.LocalTime();
  // The zero fill of start-up was never read from anywhere: no dump says it was.
  if (!a.imageHoldsCapture) {
    const std::string wanted = CaptureExportName(now, format);
    const NewFile nothing{Failure{Operation::WriteOutput, refusal::kNothingToExport, wanted}, {}};
    a.pc.host.ShowNotice(ExportNotice(wanted, nothing));
    return nothing;
  }
  const std::string dump = WriteCapture(format, CurrentCapture(a), now);
  // The screen belongs to the analyser: the outcome is told in the window's title and on the
  // terminal (pc/export_file.h).
  return WriteExport(a.pc.host, now, std::string(format.endings.front()),
                     std::span(reinterpret_cast<const uint8_t*>(dump.data()), dump.size()));
}

void InstallCaptureExport(Analyzer& a, const OutputFormat& format) {
  a.pc.onF12 = [&a, &format] { ExportCapture(a, format); };
}
