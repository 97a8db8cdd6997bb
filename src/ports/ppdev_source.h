#pragma once
// The status register of a parallel port through the Linux ppdev driver (/dev/parportN): the port
// is claimed once when the source opens and released when it goes; every sample is one
// status-register read (PPRSTATUS).
#include <cstdint>
#include <memory>
#include <string>

#include "ports/status_source.h"

class PpdevSource : public StatusSourceBase<PpdevSource> {
 public:
  // Opens and claims the device; nullptr with a German message (CP437) naming the device and the
  // system's reason when either fails.
  static std::unique_ptr<PpdevSource> Open(const std::string& device, std::string& germanError);
  ~PpdevSource() override;
  PpdevSource(const PpdevSource&) = delete;
  PpdevSource& operator=(const PpdevSource&) = delete;

  // A read that fails returns 0xFF (all lines high, as an unconnected port reads) and marks the
  // source failed: the capture stops at the end of its block and the reads are not trusted again.
  uint8_t ReadStatus();
  bool Failed() const { return readError_ != 0; }
  std::string Name() const override { return NameFor(device_); }
  std::string Fault() const override;
  static std::string NameFor(const std::string& device) { return "Druckerport " + device; }

 private:
  PpdevSource(std::string device, int fd) : device_(std::move(device)), fd_(fd) {}
  std::string device_;
  int fd_;
  int readError_ = 0;  // errno of the first failed read
};
