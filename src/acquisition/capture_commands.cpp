#include "acquisition/capture_commands.h"

#include "acquisition/capture_samples.h"
#include "analyzer/analyzer.h"

namespace {
constexpr uint8_t kChannelBits = 0xF0;  // the four channels on the screen: bits 4..7
constexpr uint8_t kEscapeCode = 27;
// Reads between two services of the host while the trigger waits: a few milliseconds on a port
// read at its own pace, often enough to keep the window alive and see ESC.
constexpr int kReadsBetweenService = 4096;
}  // namespace

void ImmediateCapture(Analyzer& a) { CaptureSamples(a, 2); }

void TriggeredCapture(Analyzer& a) {
  Machine& pc = a.pc;
  const auto port = static_cast<uint16_t>(a.state.inputPort);
  // Read before the message goes out: a change during the printing is seen by the first test.
  const uint8_t triggerReference = pc.ports.In(port) & kChannelBits;
  pc.console.PrintText("Flanke ??");

  for (;;) {
    for (int i = 0; i < kReadsBetweenService; ++i) {
      if ((pc.ports.In(port) & kChannelBits) != triggerReference) {
        if (CaptureSamples(a, 2)) a.captureTriggered = true;
        return;
      }
    }
    // A port that stopped answering ends the wait: its fill would never change.
    if (std::string fault = pc.ports.Fault(port); !fault.empty()) {
      a.portFault = std::move(fault);
      return;
    }
    // The wait has no end of its own: ESC leaves it without a capture, closing the window ends
    // the program (Service throws); other keys stay for the main loop.
    pc.host.Service();
    if (pc.keyboard.TakeKeyWithCode(kEscapeCode)) return;
  }
}
