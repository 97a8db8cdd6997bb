#include "capture/vcd_stream.h"

#include <algorithm>
#include <cstdio>

#include "capture/sample_sink.h"
#include "core/version.h"

namespace {
// What the first comment says the wires are.
std::string WiresText(const LineSelection& lines) {
  if (!lines.IsScreen()) return "Parallel port lines at their connector pins";
  return "Printer status register bits " + std::to_string(kFirstScreenBit) + " to " + std::to_string(kLastScreenBit) +
         " as read";
}

// What each wire is, after the period: the screen's wires that read the inverse of their pin
// ("busy_raw is bit 7, the inverse of the Busy pin"), or each chosen line's pin and register bit.
std::string WiresDetail(const LineSelection& lines) {
  if (lines.IsScreen()) {
    std::string text;
    for (const PortLine* line : kScreenChannels) {
      if (!line->inverted) continue;
      std::string pin(line->name);
      pin[0] = static_cast<char>(pin[0] - 'a' + 'A');
      text += "; " + std::string(line->screenName) + " is bit " + std::to_string(line->bit) + ", the inverse of the " +
              pin + " pin";
    }
    return text + ".";
  }
  std::string text = ":";
  for (const PortLine* line : lines.Lines()) {
    text += "\n   " + std::string(line->name) + ": pin " + std::to_string(line->pin) + ", " + std::string(NamesOf(line->reg).dump) +
            " register bit " + std::to_string(line->bit);
    if (line->inverted) text += ", which reads the inverse of the pin";
  }
  return text;
}
}  // namespace

std::vector<VcdWire> VcdWires(const LineSelection& lines) {
  std::vector<VcdWire> wires;
  char code = '!';
  for (const PortLine* line : lines.Lines()) wires.push_back({line, code++, lines.NameOf(*line)});
  return wires;
}

char VcdGapWireCode(const LineSelection& lines) { return static_cast<char>('!' + lines.Count()); }

std::string VcdComment(const std::string& text) { return "$comment\n   " + text + "\n$end\n"; }

std::string VcdGapNote(const Gap& gap) {
  // A source that stamps every read: the stretch between two reads, at whose end the later one
  // came (its level may be of any moment of the stretch).
  if (gap.endSample == gap.firstSample + 1)
    return "gap: no read for " + DurationText(gap.length) + " before sample " + std::to_string(gap.endSample) +
           " (about " + DurationText(gap.usual) + " between reads); the system held the sampling up";
  return "gap: samples " + std::to_string(gap.firstSample) + " to " + std::to_string(gap.endSample - 1) + " took " +
         DurationText(gap.length) + " instead of about " + DurationText(gap.usual) + "; the system held the sampling up";
}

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
  if (!info.sourceName.empty()) how += ", " + info.sourceName;
  out += VcdComment(WiresText(info.lines) + ", one sample every " + DurationText(info.period, 6) + " (" + how + ")" +
                    WiresDetail(info.lines));
  if (info.triggerSample) {
    out += VcdComment("trigger at sample " + std::to_string(*info.triggerSample) + ", " +
                      DurationText(info.triggerTime) + " after the first");
  }
  for (size_t k = 0; k < info.gaps.size() && k < kGapsShown; ++k) out += VcdComment(VcdGapNote(info.gaps[k]));
  if (info.gaps.size() > kGapsShown) out += VcdComment(std::to_string(info.gaps.size() - kGapsShown) + " more gaps");
  if (info.scaleGiven) {
    const std::string half = DurationText(Duration::Picoseconds(info.scale.unitPs).DividedBy(2));
    out += VcdComment("times rounded to the nearest " + info.scale.text + " as asked (--timescale): a stamp lies up to " +
                      half + " from its read, and changes less than " + info.scale.text + " apart may share one");
  }
  out += "$timescale " + info.scale.text + " $end\n";
  out += info.lines.IsScreen() ? "$scope module lpt_status $end\n" : "$scope module lpt_port $end\n";
  for (const VcdWire& wire : VcdWires(info.lines)) {
    out += "$var wire 1 ";
    out += wire.code;
    out += ' ';
    out += wire.name;
    out += " $end\n";
  }
  out += "$var wire 1 ";
  out += VcdGapWireCode(info.lines);
  out += ' ';
  out += kGapWireName;
  out += " $end\n";
  out += "$upscope $end\n";
  out += "$enddefinitions $end\n";
  return out;
}

VcdChangeEncoder::VcdChangeEncoder(int64_t unitPs, const LineSelection& lines)
    : gapCode_(VcdGapWireCode(lines)), unitPs_(unitPs), lines_(lines), wires_(VcdWires(lines)), mask_(lines.Mask()) {}

void VcdChangeEncoder::Gap(const ::Gap& gap) {
  gaps_.push_back(gap);
  nextGapEdge_ = std::min(nextGapEdge_, gap.firstSample);
}

bool VcdChangeEncoder::InGap(uint64_t s) {
  while (!gaps_.empty() && gaps_.front().endSample <= s) gaps_.pop_front();
  const bool high = !gaps_.empty() && gaps_.front().firstSample <= s;
  nextGapEdge_ = gaps_.empty() ? UINT64_MAX : high ? gaps_.front().endSample : gaps_.front().firstSample;
  return high;
}

void VcdChangeEncoder::GapWireAt(std::string& out, uint64_t s, Duration t) {
  const bool high = InGap(s);
  if (high == gapHigh_) return;
  gapHigh_ = high;
  Stamp(out, t);
  out += high ? '1' : '0';
  out += gapCode_;
  out += '\n';
}

// Stamps only rise: two changes that round to the same unit share one stamp (the unit is chosen
// so that this does not happen, but a stream chooses it before it has seen every sample).
void VcdChangeEncoder::Stamp(std::string& out, Duration t) {
  const int64_t stamp = Duration::RoundedDivision(t.Picoseconds(), unitPs_);
  if (stamp <= lastStamp_) return;
  lastStamp_ = stamp;
  out += '#';
  out += std::to_string(stamp);
  out += '\n';
}

void VcdChangeEncoder::Change(std::string& out, const VcdWire& wire, PortSample sample) {
  out += lines_.LevelOf(*wire.line, sample) ? '1' : '0';
  out += wire.code;
  out += '\n';
}

void VcdChangeEncoder::Append(std::string& out, const SampleBlock& block) {
  if (block.samples.empty() || block.timeLine.Empty()) return;
  TimeLineView::Walker times(block.timeLine);
  const uint64_t first = block.First();
  size_t i = 0;
  if (!started_) {
    Stamp(out, times.TimeOf(first));
    out += "$dumpvars\n";
    for (const VcdWire& wire : wires_) Change(out, wire, block.samples[0]);
    gapHigh_ = InGap(first);
    out += gapHigh_ ? '1' : '0';
    out += gapCode_;
    out += '\n';
    out += "$end\n";
    previous_ = block.samples[0];
    started_ = true;
    i = 1;
  } else if (nextGapEdge_ <= lastSample_) {
    // A stretch that began at the previous block's last read, told with this block.
    GapWireAt(out, lastSample_, lastTime_);
  }
  // The time of a sample is only worked out when it changes, or the gap wire does.
  for (; i < block.samples.size(); ++i) {
    if (first + i >= nextGapEdge_) GapWireAt(out, first + i, times.TimeOf(first + i));
    const PortSample changed = (block.samples[i] ^ previous_) & mask_;
    previous_ = block.samples[i];
    if (changed == 0) continue;
    Stamp(out, times.TimeOf(first + i));
    for (const VcdWire& wire : wires_)
      if (changed & wire.line->Mask()) Change(out, wire, block.samples[i]);
  }
  lastSample_ = block.End() - 1;
  lastTime_ = times.TimeOf(lastSample_);
}

// The last sample lasts until the capture ended: the dump ends where the capture does.
void VcdChangeEncoder::End(std::string& out, Duration length) {
  if (started_ && nextGapEdge_ <= lastSample_) GapWireAt(out, lastSample_, lastTime_);
  Stamp(out, length);
}
