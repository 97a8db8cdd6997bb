#include "acquisition/capture_commands.h"

#include "acquisition/capture_samples.h"
#include "acquisition/gap_notice.h"
#include "analyzer/analyzer.h"

void ImmediateCapture(Analyzer& a) {
  if (CaptureSamples(a, 2)) TellCaptureGaps(a);
}

void TriggeredCapture(Analyzer& a) {
  Machine& pc = a.pc;
  const auto port = static_cast<uint16_t>(a.state.inputPort);
  // Read before the message goes out: a change during the printing is seen by the first test.
  const PortSample triggerReference = StatusSample(pc.ports.In(port) & kScreenChannelBits);
  // The message stands alone on the readout: the rest of the row-29 readout (a time of the
  // pointer, its digits beside the message would read as part of it) is blanked.
  pc.console.PrintText("Flanke ??");
  pc.console.PrintText("      ");
  pc.console.Locate(29, 73);
  if (CaptureSamplesOnChange(a, 2, triggerReference)) TellCaptureGaps(a);
}
