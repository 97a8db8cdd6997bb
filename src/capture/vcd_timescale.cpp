/*
 * Picks a dump's time unit by trying 100, 10 and 1 of each unit from seconds down to picoseconds
 * and taking the first in which FitsUnit finds no stamp off by more than the tolerance.
 */
#include "capture/vcd_timescale.h"

namespace {

// Every sample's stamp, not only the written ones: a decoder takes the unit as its sample clock.
bool FitsUnit(const TimeLine& timeLine, int64_t unitPs, int64_t tolerancePs) {
  const auto fits = [&](Duration t) {
    const int64_t ps = t.Picoseconds();
    const int64_t stamped = Duration::RoundedDivision(ps, unitPs) * unitPs;
    const int64_t error = stamped > ps ? stamped - ps : ps - stamped;
    return error <= tolerancePs;
  };
  const TimeLineView line = timeLine.View();
  const Duration origin = line.TimeOf(line.First());
  TimeLineView::Walker times(line);
  for (uint64_t i = line.First(); i < line.End(); ++i)
    if (!fits(times.TimeOf(i) - origin)) return false;
  // The end counts too, because the encoder writes the length as the final stamp.
  return fits(timeLine.Length());
}

}  // namespace

VcdTimescale ChooseTimescale(const TimeLine& timeLine) {
  return ChooseTimescale(timeLine, timeLine.MeanPeriod().DividedBy(20));
}

VcdTimescale ChooseTimescale(const TimeLine& timeLine, Duration tolerance) {
  static constexpr struct {
    const char* name;
    int64_t ps;
  } kUnits[] = {{"s", 1000000000000}, {"ms", 1000000000}, {"us", 1000000}, {"ns", 1000}, {"ps", 1}};
  for (const auto& unit : kUnits) {
    for (const int factor : {100, 10, 1}) {
      const int64_t unitPs = unit.ps * factor;
      if (FitsUnit(timeLine, unitPs, tolerance.Picoseconds())) return {unitPs, std::to_string(factor) + " " + unit.name};
    }
  }
  // Rounding to 1 ps leaves no error, so the loop's last entry already fits whenever the tolerance
  // is not negative.
  return {1, "1 ps"};
}

