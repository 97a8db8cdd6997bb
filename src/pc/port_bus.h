#pragma once
// The I/O port bus of the emulated PC: the printer status port reads the status source; ports 0x70
// and 0x71 reach an emulated CMOS clock that follows the host's wall clock (BCD, 24 hours). The
// real CMOS is never touched.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/capture.h"

#include "ports/status_source.h"

class Host;

class PortBus {
 public:
  static constexpr uint16_t kPrinterStatusPort = 0x379;
  static constexpr uint16_t kCmosIndexPort = 0x70;
  static constexpr uint16_t kCmosDataPort = 0x71;

  explicit PortBus(Host& host) : host_(host) {}

  void AttachStatusSource(uint16_t port, std::unique_ptr<StatusSource> source);
  StatusSource* StatusSourceAt(uint16_t port) const { return port == statusPort_ ? source_.get() : nullptr; }

  uint8_t In(uint16_t port);              // ports with nothing behind them read 0xFF
  void Out(uint16_t port, uint8_t value);

  // What one run of the sampling loop took: the reads (fewer than asked when the port failed, and
  // then why), and the clock readings around its blocks.
  struct SampleRun {
    uint32_t taken = 0;
    std::vector<TimeMark> marks;
    std::string fault;  // German, CP437; empty when every read worked
  };
  // The sampling loop on the source behind `port`, timed by the host's clock; a port without a
  // source fills 0xFF.
  SampleRun Sample(uint16_t port, uint8_t* dst, uint32_t count, uint16_t reload);
  // Why the source behind `port` stopped reading, or empty.
  std::string Fault(uint16_t port) const;

 private:
  uint8_t CmosRegister(uint8_t index);
  Host& host_;
  uint16_t statusPort_ = kPrinterStatusPort;
  std::unique_ptr<StatusSource> source_;
  uint8_t cmosIndex_ = 0;
};
