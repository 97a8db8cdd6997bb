/*
 * Builds the text of a dump. The header comes first; then one encoder, built with the header's
 * unit, takes the runs of samples in order through Append and is closed by End. It keeps the last
 * sample and the last stamp between calls, so a later run that starts with unchanged lines writes
 * nothing for them, and stamps go on rising across runs.
 */
#include "recording/vcd_stream.h"

#include <cstdio>

#include "core/cp437.h"
#include "core/version.h"

namespace {
void AppendChange(std::string& out, uint8_t sample, const VcdLine& line) {
  out += ((sample >> line.bit) & 1) ? '1' : '0';
  out += line.code;
  out += '\n';
}
}  // namespace

std::string VcdComment(const std::string& text) { return "$comment\n   " + text + "\n$end\n"; }

std::string VcdHeader(const VcdHeaderInfo& info) {
  char dateText[64];
  std::snprintf(dateText, sizeof dateText, "%04d-%02d-%02d %02d:%02d:%02d", info.date.year, info.date.month,
                info.date.day, info.date.hour, info.date.minute, info.date.second);
  std::string out;
  out += "$date\n   ";
  out += dateText;
  out += "\n$end\n";
  out += "$version\n   lptanalyzer ";
  out += ProgramVersion();
  out += "\n$end\n";
  std::string how = info.periodHow;
  if (!info.sourceName.empty()) how += ", " + Cp437ToUtf8(info.sourceName);
  out += VcdComment("Printer status register bits 4 to 7 as read, one sample every " + DurationText(info.period, 6) +
                    " (" + how + "); busy_raw is bit 7, the inverse of the Busy pin.");
  if (info.triggerSample) {
    out += VcdComment("trigger at sample " + std::to_string(*info.triggerSample) + ", " +
                      DurationText(info.triggerTime) + " after the first");
  }
  for (const SampleTiming::Gap& gap : info.gaps) {
    // endSample is one past the gap, so the printed range ends one lower.
    out += VcdComment("gap: samples " + std::to_string(gap.firstSample) + " to " + std::to_string(gap.endSample - 1) +
                      " took " + DurationText(gap.length) + " instead of about " + DurationText(gap.usual) +
                      "; the system held the sampling up");
  }
  out += "$timescale " + info.scale.text + " $end\n";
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

// Stamps only rise: two changes that round to the same unit share one stamp (the unit is chosen
// so that this does not happen, but a stream chooses it before it has seen every sample).
void VcdChangeEncoder::Stamp(std::string& out, Duration t) {
  // With a unit of 1 us, changes at 2.9 us and 3.4 us both round to 3, and the second is written
  // under the first one's stamp. Starting lastStamp_ at -1 lets time zero through as #0.
  const int64_t stamp = Duration::RoundedDivision(t.Picoseconds(), unitPs_);
  if (stamp <= lastStamp_) return;
  lastStamp_ = stamp;
  out += '#';
  out += std::to_string(stamp);
  out += '\n';
}

void VcdChangeEncoder::Append(std::string& out, std::span<const uint8_t> samples, std::span<const TimeMark> marks) {
  // Two marks bound one block; with fewer there is nothing to time the samples by.
  if (samples.empty() || marks.size() < 2) return;
  const uint64_t first = marks.front().sample;
  size_t i = 0;
  if (!started_) {
    Stamp(out, marks.front().time);
    out += "$dumpvars\n";
    for (const VcdLine& line : kVcdLines) AppendChange(out, samples[0], line);
    out += "$end\n";
    previous_ = samples[0];
    started_ = true;
    // Sample 0 is already written as the initial value.
    i = 1;
  }
  // Block by block between the marks: the time of a sample is only worked out when it changes.
  for (size_t k = 1; k < marks.size() && i < samples.size(); ++k) {
    const TimeMark& a = marks[k - 1];
    const TimeMark& b = marks[k];
    const auto span = static_cast<int64_t>(b.sample - a.sample);
    const Duration length = b.time - a.time;
    // Where two marks share a sample number, blockEnd is not past i, so the inner loop is skipped
    // and Scaled never gets a zero span.
    const size_t blockEnd = std::min<size_t>(samples.size(), b.sample - first);
    for (; i < blockEnd; ++i) {
      // Going from 0x7F to 0x78 differs by 0x07, which the mask clears: no change and no stamp.
      const uint8_t changed = static_cast<uint8_t>((samples[i] ^ previous_) & 0xF0);
      previous_ = samples[i];
      if (changed == 0) continue;
      // With marks (1000, 2000 us) and (1050, 2100 us), sample 1010 is 10 into a span of 50, so
      // its time is 2020 us.
      const auto into = static_cast<int64_t>(first + i - a.sample);
      Stamp(out, a.time + length.Scaled(into, span));
      for (const VcdLine& line : kVcdLines)
        if ((changed >> line.bit) & 1) AppendChange(out, samples[i], line);
    }
  }
}

// The last sample lasts until the capture ended: the dump ends where the capture does.
void VcdChangeEncoder::End(std::string& out, Duration length) { Stamp(out, length); }
