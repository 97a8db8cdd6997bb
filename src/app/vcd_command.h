#pragma once
// lptanalyzer --vcd RECORDING [OUTPUT] [--period TIME | --period-us N]: a recording (.log, as
// SAVE writes it) as a Value Change Dump, for wave viewers and protocol decoders. OUTPUT defaults
// to the recording's name with .vcd; "-" is the standard output; the recording itself is never
// overwritten.
#include <ostream>
#include <string_view>
#include <vector>

#include "core/duration.h"

// The time per sample of a recording, which holds none: by default the start value of the
// analyser's time per sample; given, from 1 ns to 1 s.
constexpr Duration kDefaultPeriod = Duration::Microseconds(2);
constexpr Duration kShortestPeriod = Duration::Nanoseconds(1);
constexpr Duration kLongestPeriod = Duration::Seconds(1);

// Converts, prints its closing line or its failure, and returns the exit status.
int RunVcdCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err);
