#pragma once
#include <cstdint>
struct Analyzer;
// Fills image offsets 16..64,911 with 64,896 readings of the status port, each followed by a busy
// countdown of delayCount steps; arguments pass through the parameter block at 0040:00E0.
void CaptureSamples(Analyzer& a, uint16_t delayCount);
