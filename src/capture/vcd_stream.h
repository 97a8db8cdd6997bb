#pragma once
// The two halves of every Value Change Dump the program writes (the dump of a whole capture, F12
// and --vcd, and the dump that a long capture streams as it samples): the header, and the change
// encoder that turns blocks of samples with their time lines into stamped value changes, carrying
// the last value from one block to the next.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/line_selection.h"
#include "core/sample_block.h"
#include "core/time_line.h"
#include "core/wall_time.h"

// A line in the dump: the identifier code of its value changes, its name and the level it shows.
struct VcdWire {
  const PortLine* line;
  char code;
  std::string_view name;
};
// The wires of a selection, in the table's order, codes from '!' on.
std::vector<VcdWire> VcdWires(const LineSelection& lines);
// The code of the wire after them, kGapWireName: 1 over every held-up stretch.
char VcdGapWireCode(const LineSelection& lines);

// A VCD time unit: 1, 10 or 100 of s, ms, us, ns or ps (readers take no other number).
struct VcdTimescale {
  int64_t unitPs;
  std::string text;  // "1 us", "100 ns"
};

// What the header says about the capture.
struct VcdHeaderInfo {
  WallTime date{};
  LineSelection lines = LineSelection::Screen();
  Duration period;                  // one sample every …
  std::string periodHow;            // "measured", "as given", "measured over the first 65536 samples"
  std::string sourceName;           // as the banner names it (UTF-8); empty: not named
  std::optional<uint64_t> triggerSample;
  Duration triggerTime;             // from the first sample
  std::vector<Gap> gaps;
  VcdTimescale scale;
  bool scaleGiven = false;          // the unit as asked for, not the one that keeps the times exact
};
std::string VcdHeader(const VcdHeaderInfo& info);

// Gaps named one by one, in the header and in the closing comment; the rest are counted.
constexpr size_t kGapsShown = 10;

// A comment block, as in the header or after the final stamp.
std::string VcdComment(const std::string& text);
// "gap: samples 256 to 511 took 5 ms instead of about 512 us; the system held the sampling up", or
// for a source that stamps every read "gap: no read for 24.1 us before sample 1235 (about 1.37 us
// between reads); …"
std::string VcdGapNote(const Gap& gap);

// The value changes of the samples, block by block: each sample stamped at its time on the
// block's time line, counted from sample 0 of the dump. The first sample ever gives the initial
// values ($dumpvars); after that only changes of the wires are written. End writes the final stamp.
// The gap wire rises at the read before a held-up stretch and falls at the read after it.
class VcdChangeEncoder {
 public:
  VcdChangeEncoder(int64_t unitPs, const LineSelection& lines);
  // A held-up stretch, told in order, before the block that holds its end (as a capture tells it).
  void Gap(const ::Gap& gap);
  void Append(std::string& out, const SampleBlock& block);
  void End(std::string& out, Duration length);
  bool Started() const { return started_; }

 private:
  void Stamp(std::string& out, Duration t);
  void Change(std::string& out, const VcdWire& wire, PortSample sample);
  // Whether sample `s` lies in a held-up stretch (the samples passed are forgotten).
  bool InGap(uint64_t s);
  // The gap wire's level at sample `s`, written at `t` when it changed.
  void GapWireAt(std::string& out, uint64_t s, Duration t);
  std::deque<::Gap> gaps_;         // told and not yet passed
  uint64_t nextGapEdge_ = UINT64_MAX;
  bool gapHigh_ = false;
  char gapCode_;
  uint64_t lastSample_ = 0;        // the last sample written, and its time
  Duration lastTime_;
  int64_t unitPs_;
  LineSelection lines_;
  std::vector<VcdWire> wires_;
  PortSample mask_;
  bool started_ = false;
  PortSample previous_ = 0;
  int64_t lastStamp_ = -1;
};
