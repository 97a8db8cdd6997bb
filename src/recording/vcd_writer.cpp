#include "recording/vcd_writer.h"

#include <cstdio>
#include <span>

#include "core/cp437.h"
#include "files/atomic_file.h"

namespace {

void AppendChange(std::string& out, uint8_t sample, const VcdLine& line) {
  out += ((sample >> line.bit) & 1) ? '1' : '0';
  out += line.code;
  out += '\n';
}

void AppendStamp(std::string& out, Duration t, int64_t unitPs) {
  out += '#';
  out += std::to_string(Duration::RoundedDivision(t.Picoseconds(), unitPs));
  out += '\n';
}

std::string Comment(const std::string& text) { return "$comment\n   " + text + "\n$end\n"; }

std::string Header(const Capture& capture, const VcdTimescale& scale, const WallTime& date) {
  const SampleTiming& timing = capture.timing;
  char dateText[64];
  std::snprintf(dateText, sizeof dateText, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                date.day, date.hour, date.minute, date.second);
  std::string out;
  out += "$date\n   ";
  out += dateText;
  out += "\n$end\n";
  out += "$version\n   lptanalyzer " LPT_VERSION "\n$end\n";
  std::string how = timing.Measured() ? "measured" : "as given";
  if (!capture.sourceName.empty()) how += ", " + Cp437ToUtf8(capture.sourceName);
  out += Comment("Printer status register bits 4 to 7 as read, one sample every " +
                 DurationText(timing.MeanPeriod()) + " (" + how +
                 "); busy_raw is bit 7, the inverse of the Busy pin.");
  if (capture.triggerSample) {
    out += Comment("trigger at sample " + std::to_string(*capture.triggerSample) + ", " +
                   DurationText(timing.TimeOf(*capture.triggerSample)) + " after the first");
  }
  for (const SampleTiming::Gap& gap : timing.Gaps()) {
    out += Comment("gap: samples " + std::to_string(gap.firstSample) + " to " + std::to_string(gap.endSample - 1) +
                   " took " + DurationText(gap.length) + " instead of about " + DurationText(gap.usual) +
                   "; the system held the sampling up");
  }
  out += "$timescale " + scale.text + " $end\n";
  out += "$scope module lpt_status $end\n";
  for (const VcdLine& line : kVcdLines) {
    out += "$var wire 1 ";
    out += line.code;
    out += ' ';
    out += line.name;
    out += " $end\n";
  }
  out += "$upscope $end\n";
  out += "$enddefinitions $end\n";
  return out;
}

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
    for (int64_t j = 0; j < span; ++j) {
      if (!fits((a.time + length.Scaled(j, span)).Picoseconds())) return false;
    }
  }
  return fits(timing.Length().Picoseconds());
}

}  // namespace

VcdTimescale ChooseTimescale(const SampleTiming& timing) {
  static constexpr struct {
    const char* name;
    int64_t ps;
  } kUnits[] = {{"s", 1000000000000}, {"ms", 1000000000}, {"us", 1000000}, {"ns", 1000}, {"ps", 1}};
  const int64_t tolerancePs = timing.MeanPeriod().Picoseconds() / 20;
  for (const auto& unit : kUnits) {
    for (const int factor : {100, 10, 1}) {
      const int64_t unitPs = unit.ps * factor;
      if (FitsUnit(timing, unitPs, tolerancePs)) return {unitPs, std::to_string(factor) + " " + unit.name};
    }
  }
  return {1, "1 ps"};
}

std::string WriteVcd(const Capture& capture, const WallTime& date) {
  const VcdTimescale scale = ChooseTimescale(capture.timing);
  const std::vector<uint8_t>& samples = capture.samples;
  std::string out = Header(capture, scale, date);
  if (samples.empty()) return out;
  // The generator's bursts make about a thousand changes a capture; a quiet line costs nothing.
  out.reserve(out.size() + 16384);

  out += "#0\n$dumpvars\n";
  for (const VcdLine& line : kVcdLines) AppendChange(out, samples[0], line);
  out += "$end\n";

  uint8_t previous = samples[0];
  for (size_t i = 1; i < samples.size(); ++i) {
    const uint8_t changed = static_cast<uint8_t>((samples[i] ^ previous) & 0xF0);
    if (changed != 0) {
      AppendStamp(out, capture.timing.TimeOf(i), scale.unitPs);
      for (const VcdLine& line : kVcdLines)
        if ((changed >> line.bit) & 1) AppendChange(out, samples[i], line);
    }
    previous = samples[i];
  }
  // The last sample lasts until the capture ended: the dump ends where the capture does.
  AppendStamp(out, capture.timing.Length(), scale.unitPs);
  return out;
}

int WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date) {
  const std::string text = WriteVcd(capture, date);
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
