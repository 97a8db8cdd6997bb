/*
 * Sets up an analyser by hand: the constructor allocates the capture buffer, fills in the start
 * state and attaches a status source whose byte SetStatus can change later.
 */
#include "support/screen_session.h"

#include <memory>

#include "pc/port_bus.h"
#include "ports/port_source_base.h"

namespace {
class FixedStatus : public PortSourceBase<FixedStatus> {
 public:
  // Hands out the address of value_, so the byte stays settable after the unique_ptr is given
  // away; the pointer is good only while this object lives.
  explicit FixedStatus(uint8_t*& handle) { handle = &value_; }
  uint8_t ReadStatus() const { return value_; }
  std::string Name() const override { return "Test"; }

 private:
  uint8_t value_ = 0;
};
}  // namespace

ScreenSession::ScreenSession() {
  Analyzer& a = analyzer;
  // The added paragraph covers a remainder of the division by 16.
  a.captureBufferSegment = pc.memory.AllocateParagraphs(kCaptureBufferBytes / 16 + 1);
  a.state.inputPort = 0x379;
  a.state.timePerSample = Duration::Microseconds(2);
  a.state.stride = 1;
  a.state.viewStart = 0;
  a.state.markerSlot = 16;
  a.state.imageSegment = static_cast<int16_t>(a.captureBufferSegment);
  a.state.titleLine = "Test";
  pc.ports.AttachStatusSource(PortBus::kPrinterStatusPort, std::make_unique<FixedStatus>(status_));
  pc.console.EnterGraphicsMode();
  pc.mouse.Reset();
}

void ScreenSession::SetStatus(uint8_t value) { *status_ = value; }

void ScreenSession::PokeImage(uint32_t offset, uint8_t value) {
  analyzer.CaptureImage()[offset] = value;
}
