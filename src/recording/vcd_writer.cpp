#include "recording/vcd_writer.h"

#include <span>

#include "files/atomic_file.h"

namespace {

// Every sample's stamp, not only the written ones: a decoder takes the unit as its sample clock.
// The times are walked block by block, as SampleTiming::TimeOf places them.
bool FitsUnit(const SampleTiming& timing, int64_t unitPs, int64_t tolerancePs) {
  const auto fits = [&](int64_t ps) {
    const int64_t stamped = Duration::RoundedDivision(ps, unitPs) * unitPs;
    const int64_t error = stamped > ps ? stamped - ps : ps - stamped;
    return error <= tolerancePs;
  };
  const std::vector<TimeMark>& marks = timing.Marks();
  for (size_t k = 1; k < marks.size(); ++k) {
    const TimeMark& a = marks[k - 1];
    const TimeMark& b = marks[k];
    const auto span = static_cast<int64_t>(b.sample - a.sample);
    const Duration length = b.time - a.time;
    // In 64 bits where the block's product fits (always but for a recording's one long span of
    // huge periods), through Scaled's 128 bits where not; both round alike.
    int64_t widest = 0;
    const bool narrow = !__builtin_mul_overflow(length.Picoseconds(), span, &widest);
    for (int64_t j = 0; j < span; ++j) {
      const int64_t into = narrow ? Duration::RoundedDivision(length.Picoseconds() * j, span)
                                  : length.Scaled(j, span).Picoseconds();
      if (!fits(a.time.Picoseconds() + into)) return false;
    }
  }
  return fits(timing.Length().Picoseconds());
}

}  // namespace

VcdTimescale ChooseTimescale(const SampleTiming& timing) {
  return ChooseTimescale(timing, timing.MeanPeriod().DividedBy(20));
}

VcdTimescale ChooseTimescale(const SampleTiming& timing, Duration tolerance) {
  static constexpr struct {
    const char* name;
    int64_t ps;
  } kUnits[] = {{"s", 1000000000000}, {"ms", 1000000000}, {"us", 1000000}, {"ns", 1000}, {"ps", 1}};
  for (const auto& unit : kUnits) {
    for (const int factor : {100, 10, 1}) {
      const int64_t unitPs = unit.ps * factor;
      if (FitsUnit(timing, unitPs, tolerance.Picoseconds())) return {unitPs, std::to_string(factor) + " " + unit.name};
    }
  }
  return {1, "1 ps"};
}

VcdHeaderInfo WholeCaptureHeader(const Capture& capture, const WallTime& date, const VcdTimescale& scale) {
  const SampleTiming& timing = capture.timing;
  VcdHeaderInfo info;
  info.date = date;
  info.period = timing.MeanPeriod();
  info.periodHow = timing.Measured() ? "measured" : "as given";
  info.sourceName = capture.sourceName;
  info.triggerSample = capture.triggerSample;
  if (capture.triggerSample) info.triggerTime = timing.TimeOf(*capture.triggerSample);
  info.gaps = timing.Gaps();
  info.scale = scale;
  return info;
}

std::string WriteVcd(const Capture& capture, const WallTime& date) {
  const VcdTimescale scale = ChooseTimescale(capture.timing);
  std::string out = VcdHeader(WholeCaptureHeader(capture, date, scale));
  if (capture.samples.empty()) return out;
  // The generator's bursts make about a thousand changes a capture; a quiet line costs nothing.
  out.reserve(out.size() + 16384);
  VcdChangeEncoder changes(scale.unitPs);
  changes.Append(out, capture.samples, capture.timing.Marks());
  changes.End(out, capture.timing.Length());
  return out;
}

int WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date) {
  const std::string text = WriteVcd(capture, date);
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
