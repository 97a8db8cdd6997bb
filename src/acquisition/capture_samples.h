#pragma once
#include <cstdint>
struct Analyzer;
// Fills image offsets 16..64,911 with 64,896 readings of the status port, each followed by a busy
// countdown of delayCount steps; arguments pass through the parameter block at 0040:00E0. The
// capture's timing goes to a.captureTiming. When the port fails the image keeps its samples,
// a.portFault says why, and the result is false.
bool CaptureSamples(Analyzer& a, uint16_t delayCount);
