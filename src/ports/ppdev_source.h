#pragma once
// A parallel port through the Linux ppdev driver (/dev/parportN): the port is claimed once when
// the source opens and released when it goes; every sample reads the registers its lines need
// (PPRDATA, PPRSTATUS, PPRCONTROL), one ioctl each, and is stamped. A port that another program
// holds through ppdev (another analyser) is told at once, one that a driver holds (the printer
// driver printing) waited for kClaimPatience at most (ports/port_claim.h says why).
#include <cstdint>
#include <memory>
#include <string>

#include "core/duration.h"
#include "ports/port_source_base.h"

class PpdevSource : public PortSourceBase<PpdevSource> {
 public:
  // How long a claim waits for a driver that holds the port to let go: a printer driver's short
  // job may end within it.
  static constexpr Duration kClaimPatience = Duration::Seconds(1);
  // Opens and claims the device; the failure names the device (OpenPort or ClaimPort), or says
  // that another device held it past the patience (WaitForPort, EBUSY, with the holder) or that a
  // stop signal ended the wait (WaitForPort, EINTR).
  static Result<std::unique_ptr<PpdevSource>> Open(const std::string& device);
  ~PpdevSource() override;
  PpdevSource(const PpdevSource&) = delete;
  PpdevSource& operator=(const PpdevSource&) = delete;

  static constexpr bool kStamped = true;
  // A read that fails returns 0xFF (all lines high, as an unconnected port reads) and marks the
  // source failed (LastRead): the capture stops before that read and the reads are not
  // trusted again.
  uint8_t ReadStatus() { return ReadRegister(kReadStatus); }
  uint8_t ReadData() { return ReadRegister(kReadData); }
  uint8_t ReadControl() { return ReadRegister(kReadControl); }
  RegisterSet Readable() const override { return kAllRegisters; }
  // The data lines in input direction (PPDATADIR; a port without a bidirectional data register
  // reads its own output), the control lines' open-collector outputs released high (PPWCONTROL).
  Result<void> PrepareInputs(RegisterSet registers) override;
  Result<void> LastRead() const {
    if (readError_ == 0) return {};
    return Failure{Operation::ReadPort, readError_, NameFor(device_)};
  }
  std::string Name() const override { return NameFor(device_); }
  static std::string NameFor(const std::string& device) { return "Druckerport " + device; }

 private:
  static const unsigned long kReadStatus, kReadData, kReadControl;
  PpdevSource(std::string device, int fd) : device_(std::move(device)), fd_(fd) {}
  uint8_t ReadRegister(unsigned long request);
  void NoteFailure(int error);
  std::string device_;
  int fd_;
  int readError_ = 0;  // errno of the first failed read
  // What the port's outputs were before PrepareInputs changed them, put back at the release.
  bool restoreDirection_ = false, restoreControl_ = false;
  unsigned char control_ = 0;
};
