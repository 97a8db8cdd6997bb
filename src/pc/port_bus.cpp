#include "pc/port_bus.h"

#include "host/host.h"

namespace {
uint8_t Bcd(int value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }
}  // namespace

void PortBus::AttachStatusSource(uint16_t port, std::unique_ptr<PortSource> source) {
  statusPort_ = port;
  source_ = std::move(source);
}

Result<uint8_t> PortBus::Read(uint16_t port) {
  if (port == statusPort_ && source_) return source_->Read();
  if (port == kCmosDataPort) return CmosRegister(cmosIndex_);
  return uint8_t{0xFF};
}

uint8_t PortBus::In(uint16_t port) {
  const Result<uint8_t> value = Read(port);
  return value ? *value : uint8_t{0xFF};
}

void PortBus::Out(uint16_t port, uint8_t value) {
  // Bit 7 of the index is the NMI mask on a real PC; the emulated clock has no NMI to mask.
  if (port == kCmosIndexPort) cmosIndex_ = value & 0x7F;
}

uint8_t PortBus::CmosRegister(uint8_t index) {
  const WallTime t = host_.LocalTime();
  switch (index) {
    case 0x00: return Bcd(t.second);
    case 0x02: return Bcd(t.minute);
    case 0x04: return Bcd(t.hour);
    case 0x07: return Bcd(t.day);
    case 0x08: return Bcd(t.month);
    case 0x09: return Bcd(t.year % 100);
    case 0x0A: return 0x26;  // status A: 32.768 kHz time base, no update in progress
    case 0x0B: return 0x02;  // status B: 24-hour mode, BCD
    case 0x32: return Bcd(t.year / 100);
    default: return 0x00;
  }
}
