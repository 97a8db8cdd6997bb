#pragma once
// Where the port's readings come from, as the sampler and the emulated PC's port bus see it: the
// signal generator, the Linux ppdev driver, direct port I/O, or a test source. Each source type
// has a tight sampling loop of its own (no virtual call per read): a new source derives from
// PortSourceBase (ports/port_source_base.h), which makes these calls from the few members the
// source declares (ports/source_members.h). A read that fails comes back as a failure value.
#include <cstdint>
#include <string>

#include "core/failure.h"
#include "core/port_lines.h"
#include "ports/sample_request.h"

class PortSource {
 public:
  virtual ~PortSource() = default;
  // One read of the status register, or why it failed.
  virtual Result<uint8_t> Read() = 0;
  // The sampling loop.
  virtual SampleRun Sample(const SampleRequest& request) = 0;
  // The registers this source can read.
  virtual RegisterSet Readable() const { return kStatusRegisterOnly; }
  // Prepares the port to read lines of these registers as inputs (the data lines in input
  // direction, the control lines' outputs released high), or says why it cannot.
  virtual Result<void> PrepareInputs(RegisterSet registers) {
    (void)registers;
    return {};
  }
  // Whether every reading is stamped (a slow source) or a block of them (a fast one).
  virtual bool StampsEveryRead() const = 0;
  // German name for the banner and the messages (UTF-8), e.g. "Signalgenerator" or
  // "Druckerport /dev/parport0".
  virtual std::string Name() const = 0;
};
