#pragma once
// How the window and --capture both begin: the source that the setting names, opened, with a line
// on the terminal for a port that was only hoped for and passed over; then the threads that read
// it, with a line for what the system did not grant them.
#include <memory>
#include <ostream>

#include "core/clock.h"
#include "core/failure.h"
#include "ports/port_source.h"
#include "ports/sampling_threads.h"

// Opens the source of `setting` (LPTANALYZER_PORT or --port; nullptr: unset, /dev/parport0 where
// it can be had, else the generator). Where the port was passed over, `err` is told why and what
// runs instead, always: what is read came from a source nobody named. The failure of a named
// source that cannot be opened, or of a stop signal that ended the wait for the port.
Result<std::unique_ptr<PortSource>> OpenPortFor(const char* setting, Clock& clock, std::ostream& err);

// Starts the threads that read the port, at real-time priority where the system grants it; what
// it did not grant is told on `err` unless `quiet`. The failure where no thread starts.
Result<std::unique_ptr<SamplingThreads>> StartSamplingFor(Clock& clock, std::ostream& err, bool quiet);
