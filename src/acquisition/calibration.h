#pragma once
#include <cstdint>
#include <optional>

#include "core/duration.h"
struct Analyzer;
void CalibrateTimeBase(Analyzer& a);  // "  EICH."

// The measured sample period: the time the counted passes spent sampling, as the sampling loop
// measured it, divided by their samples (64,896 a pass), to the picosecond. Nothing when no time
// was measured.
std::optional<Duration> TimePerSampleFromPasses(Duration sampling, uint32_t passCount);
// Seconds from one reading of the clock's BCD seconds register to the next, elapsedNs of the host's
// monotonic clock apart: the register's difference plus the whole minutes that the host's clock
// tells lay between them. A register that is not BCD counts the elapsed seconds, at least one.
int SecondsBetween(uint8_t before, uint8_t after, uint64_t elapsedNs);
