#pragma once
// Chooses the printer-status source from the setting LPTANALYZER_PORT:
//   "sim"            the built-in signal generator, one read every 2 us
//   "sim:PACE"       the generator at that pace ("sim:1.37us", "sim:1370ns"; "sim:0" unpaced)
//   "/dev/parportN"  the Linux ppdev driver (claimed once, released at the end)
//   "io:0xADDR"      direct port I/O at that status-register address (root only)
//   unset (nullptr)  /dev/parport0 when it exists and can be claimed, else the generator.
#include <memory>
#include <string>

#include "core/clock.h"
#include "ports/port_source.h"

// Returns the source, or the failure: a setting that names no source (ChoosePort), a named source
// that cannot be opened or claimed (naming the source and the system's reason).
Result<std::unique_ptr<PortSource>> OpenPortSource(const char* setting, Clock& clock);
