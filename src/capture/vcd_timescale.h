#pragma once
// The time unit of a dump: a decoder expands a dump to one sample per unit, so the unit is the
// coarsest in which every sample still lies where it was read.
#include <optional>
#include <string_view>

#include "core/time_line.h"
#include "capture/vcd_stream.h"

// The coarsest unit in which every sample's stamp (and the end) lies within 5 % of the mean
// sample period of its time.
VcdTimescale ChooseTimescale(const TimeLine& timeLine);
// The same with the allowed error given.
VcdTimescale ChooseTimescale(const TimeLine& timeLine, Duration tolerance);

// A unit as the user names it: 1, 10 or 100 of ps, ns, us (or µs) and ms, or 1 s ("10ns", "1 us").
std::optional<VcdTimescale> ParseTimescale(std::string_view text);
// The unit of this many picoseconds (one of those).
VcdTimescale TimescaleOf(int64_t unitPs);
