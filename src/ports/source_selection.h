#pragma once
// Chooses the printer-status source from the setting LPTANALYZER_PORT (or --port):
//   "sim"            the built-in signal generator, one read every 2 us
//   "sim:PACE"       the generator at that pace, 0 to 1 s ("sim:1.37us", "sim:1370ns"; "sim:0" unpaced)
//   "/dev/parportN"  the Linux ppdev driver (claimed once, released at the end)
//   "io:0xADDR"      direct port I/O (root only) at the port whose base is ADDR (0x378, 0x278, 0x3BC:
//                    any multiple of 4), its status register at ADDR + 1; or ADDR the status
//                    register's own address (0x379). Another offset from a base is refused.
//   unset (nullptr)  /dev/parport0 when it exists and can be claimed, else the generator.
// A source that is named is that source or none: only the unset setting falls back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/duration.h"
#include "core/failure.h"
#include "ports/port_source.h"

struct PortChoice {
  enum class Kind { FirstPortOrGenerator, Generator, Ppdev, DirectIo };
  Kind kind = Kind::FirstPortOrGenerator;
  std::optional<Duration> pace;  // the generator's, when given
  std::string device;            // ppdev
  uint16_t address = 0;          // direct I/O: the status register (base + 1)
};
// The slowest pace the generator takes.
constexpr Duration kSlowestGeneratorPace = Duration::Seconds(1);

// The source a setting names, without opening it; the failure (ChoosePort) has EINVAL for a
// setting of no known form, ERANGE for the generator at a pace slower than 1 s and
// for io: refusal::kPortAddressNotHex for an address without its 0x, refusal::kNotAPortBase where
// no parallel port has its registers, refusal::kNotAPortAddress at a port's control register or
// the address above it.
Result<PortChoice> ParsePortSetting(const char* setting);

struct OpenedSource {
  std::unique_ptr<PortSource> source;
  // Failed where the setting was unset and the first port could not be had: why (the source is
  // then the generator).
  Result<void> portTried;
};

// Opens the source chosen; the failure names a named source that cannot be opened or claimed.
Result<OpenedSource> OpenPortSource(const PortChoice& choice, Clock& clock);
// Both steps; the failure of either.
Result<OpenedSource> OpenPortSource(const char* setting, Clock& clock);
