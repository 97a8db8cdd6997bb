#pragma once
// The I/O port bus of the emulated PC: the printer status port reads the status source; ports 0x70
// and 0x71 reach an emulated CMOS clock that follows the host's wall clock (BCD, 24 hours). The
// real CMOS is never touched.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/port_source.h"

class Host;

class PortBus {
 public:
  static constexpr uint16_t kPrinterStatusPort = 0x379;
  static constexpr uint16_t kCmosIndexPort = 0x70;
  static constexpr uint16_t kCmosDataPort = 0x71;

  explicit PortBus(Host& host) : host_(host) {}

  void AttachStatusSource(uint16_t port, std::unique_ptr<PortSource> source);
  PortSource* StatusSourceAt(uint16_t port) const { return port == statusPort_ ? source_.get() : nullptr; }

  uint8_t In(uint16_t port);              // ports with nothing behind them read 0xFF
  void Out(uint16_t port, uint8_t value);

  // Why the source behind `port` stopped reading, if it did.
  std::optional<Failure> Fault(uint16_t port) const;

 private:
  uint8_t CmosRegister(uint8_t index);
  Host& host_;
  uint16_t statusPort_ = kPrinterStatusPort;
  std::unique_ptr<PortSource> source_;
  uint8_t cmosIndex_ = 0;
};
