#include "acquisition/capture_commands.h"

#include "acquisition/capture_samples.h"
#include "acquisition/gap_notice.h"
#include "acquisition/long_capture.h"
#include "analyzer/analyzer.h"

void ImmediateCapture(Analyzer& a) {
  if (CaptureSamples(a, 2)) TellCaptureGaps(a);
}

void TriggeredCapture(Analyzer& a) {
  Machine& pc = a.pc;
  const auto port = static_cast<uint16_t>(a.state.inputPort);
  // Read before the message goes out: a change during the printing is seen by the first test.
  PortSample triggerReference = StatusSample(pc.ports.In(port) & kScreenChannelBits);
  pc.console.PrintText("Flanke ??");

  // The wait runs in short stretches on the threads that read the port; the capture follows the
  // reading that differs at once, in the same stretch. Between stretches the host is served: the
  // wait has no end of its own, ESC or a click leaves it without a capture (the click then acts in
  // the main loop, as a click during a long capture does), closing the window ends the program
  // (Service throws); other keys stay for the main loop. A port that stops answering ends the
  // wait (a.portFault says why): its fill would never change. A capture that was left after the
  // edge is no capture either.
  for (;;) {
    switch (CaptureSamplesOnChange(a, 2, triggerReference)) {
      case ChangeCapture::Captured:
        a.captureTriggered = true;
        TellCaptureGaps(a);
        return;
      case ChangeCapture::PortFailed:
      case ChangeCapture::Left:
        return;
      case ChangeCapture::NoChangeYet:
        break;
    }
    pc.host.Service();
    if (LeaveAsked(a)) return;
  }
}
