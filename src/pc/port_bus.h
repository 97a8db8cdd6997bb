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

  // A read of `port`, or why the source behind it failed.
  Result<uint8_t> Read(uint16_t port);
  // The same as the program's IN sees it: a failed read and a port with nothing behind it read 0xFF.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

 private:
  uint8_t CmosRegister(uint8_t index);
  Host& host_;
  uint16_t statusPort_ = kPrinterStatusPort;
  std::unique_ptr<PortSource> source_;
  uint8_t cmosIndex_ = 0;
};
