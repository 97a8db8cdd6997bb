#pragma once
// The status register read straight from its I/O port (inb), for machines without ppdev. Needs the
// rights to port I/O (root); the port permission is taken once and dropped at the end.
#include <cstdint>
#include <memory>
#include <string>

#include "ports/status_source.h"

class DirectIoSource : public StatusSourceBase<DirectIoSource> {
 public:
  // nullptr with a German message (CP437) naming the port and the system's reason on failure.
  static std::unique_ptr<DirectIoSource> Open(uint16_t address, std::string& germanError);
  ~DirectIoSource() override;
  DirectIoSource(const DirectIoSource&) = delete;
  DirectIoSource& operator=(const DirectIoSource&) = delete;

  uint8_t ReadStatus();
  std::string Name() const override { return NameFor(address_); }
  // "Druckerport 379h": the address in hexadecimal with the h of the PC manuals.
  static std::string NameFor(uint16_t address);

 private:
  explicit DirectIoSource(uint16_t address) : address_(address) {}
  uint16_t address_;
};
