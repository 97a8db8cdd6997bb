#pragma once
// The port's registers read straight from their I/O ports (inb), for machines without ppdev. The
// address given is the status register's (0x379 on the first port, base + 1): the data register
// lies one below it, at the port's base, the control register one above. Needs the rights to port
// I/O (root); the permission is taken once and dropped at the end.
#include <cstdint>
#include <memory>
#include <string>

#include "core/port_lines.h"
#include "ports/port_source_base.h"

class DirectIoSource : public PortSourceBase<DirectIoSource> {
 public:
  // The failure (OpenPort) names the port.
  static Result<std::unique_ptr<DirectIoSource>> Open(uint16_t address);
  ~DirectIoSource() override;
  DirectIoSource(const DirectIoSource&) = delete;
  DirectIoSource& operator=(const DirectIoSource&) = delete;

  static constexpr bool kStamped = true;
  uint8_t ReadStatus() { return In(address_); }
  uint8_t ReadData() { return In(Port(PortRegister::Data)); }
  uint8_t ReadControl() { return In(Port(PortRegister::Control)); }
  RegisterSet Readable() const override { return kAllRegisters; }
  // Control bit 5 set: the data lines in input direction (on a port that has it; a plain SPP reads
  // its own output); bits 0..3 released, the open-collector control outputs high.
  Result<void> PrepareInputs(RegisterSet registers) override;
  std::string Name() const override { return NameFor(address_); }
  // "Druckerport 378h (Status 379h)": the port by its base, as users know it, and the status
  // register that is read, in hexadecimal with the h of the PC manuals.
  static std::string NameFor(uint16_t address);

 private:
  explicit DirectIoSource(uint16_t address) : address_(address) {}
  static uint8_t In(uint16_t port);
  static void Out(uint16_t port, uint8_t value);
  // The I/O address of a register of this port.
  uint16_t Port(PortRegister r) const { return static_cast<uint16_t>(PortBaseOf(address_) + RegisterOffset(r)); }
  uint16_t address_;  // the status register's
  bool restoreControl_ = false;
  uint8_t control_ = 0;  // the control register before PrepareInputs, put back at the end
};
