/*
 * Picks, parses and names a dump's time unit, all from one table ordered from coarse to fine. The
 * search tries each unit on the capture's whole time line and takes the first that fits, so the
 * order of the table and of the factors decides the result. A user's text is matched against the
 * same table and comes back in normalised form, "10ns" as "10 ns".
 */
#include "capture/vcd_timescale.h"

namespace {
constexpr struct {
  const char* name;
  int64_t ps;
} kUnits[] = {{"s", 1000000000000}, {"ms", 1000000000}, {"us", 1000000}, {"ns", 1000}, {"ps", 1}};

// Every sample's stamp, not only the written ones: a decoder takes the unit as its sample clock.
bool FitsUnit(const TimeLine& timeLine, int64_t unitPs, int64_t tolerancePs) {
  const auto fits = [&](Duration t) {
    const int64_t ps = t.Picoseconds();
    // For example, 1.25 us in units of 100 ns is 12.5, a tie that goes to the even 12: stamped 1.2
    // us, error 50 ns.
    const int64_t stamped = Duration::RoundedDivision(ps, unitPs) * unitPs;
    const int64_t error = stamped > ps ? stamped - ps : ps - stamped;
    return error <= tolerancePs;
  };
  const TimeLineView line = timeLine.View();
  const Duration origin = line.TimeOf(line.First());
  TimeLineView::Walker times(line);
  for (uint64_t i = line.First(); i < line.End(); ++i)
    if (!fits(times.TimeOf(i) - origin)) return false;
  return fits(timeLine.Length());
}

}  // namespace

VcdTimescale ChooseTimescale(const TimeLine& timeLine) {
  return ChooseTimescale(timeLine, timeLine.MeanPeriod().DividedBy(20));
}

VcdTimescale ChooseTimescale(const TimeLine& timeLine, Duration tolerance) {
  for (const auto& unit : kUnits) {
    for (const int factor : {100, 10, 1}) {
      const int64_t unitPs = unit.ps * factor;
      if (FitsUnit(timeLine, unitPs, tolerance.Picoseconds())) return {unitPs, std::to_string(factor) + " " + unit.name};
    }
  }
  // Reached only with a negative tolerance: at 1 ps the rounding error is 0, so the loop returns.
  return {1, "1 ps"};
}


std::optional<VcdTimescale> ParseTimescale(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  const std::string_view number = text.substr(0, digits);
  std::string_view unit = text.substr(digits);
  if (unit.starts_with(' ')) unit.remove_prefix(1);
  const std::string name = unit == "\u00b5s" ? "us" : std::string(unit);
  // 0 marks any other number, a missing one included, and makes every unit below fail to match.
  const int factor = number == "1" ? 1 : number == "10" ? 10 : number == "100" ? 100 : 0;
  for (const auto& u : kUnits) {
    if (name != u.name || factor == 0) continue;
    // Up to a second: a coarser unit is no time a port's reads are told in.
    if (u.ps * factor > kUnits[0].ps) return std::nullopt;
    return TimescaleOf(u.ps * factor);
  }
  return std::nullopt;
}

VcdTimescale TimescaleOf(int64_t unitPs) {
  for (const auto& u : kUnits) {
    for (const int64_t factor : {100, 10, 1})
      if (u.ps * factor == unitPs) return {unitPs, std::to_string(factor) + " " + u.name};
  }
  return {1, "1 ps"};
}
