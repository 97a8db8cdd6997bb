#pragma once
// The two halves of every Value Change Dump the program writes, shared by the dump of a whole
// capture (WriteVcd) and the dump that a long capture streams as it samples: the header, and the
// change encoder that turns samples with their clock marks into stamped value changes, block by
// block, carrying the last value from one block to the next.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/capture.h"
#include "core/status_wires.h"
#include "core/wall_time.h"

// The four status lines in the dump with the identifier codes of their value changes.
struct VcdLine {
  int bit;
  char code;         // the identifier code of the wire in the value changes
  const char* name;  // the wire's name
};
inline constexpr VcdLine kVcdLines[4] = {{kStatusWires[0].bit, '!', kStatusWires[0].name},
                                         {kStatusWires[1].bit, '"', kStatusWires[1].name},
                                         {kStatusWires[2].bit, '#', kStatusWires[2].name},
                                         {kStatusWires[3].bit, '$', kStatusWires[3].name}};

// A VCD time unit: 1, 10 or 100 of s, ms, us, ns or ps (readers take no other number).
struct VcdTimescale {
  int64_t unitPs;
  std::string text;  // "1 us", "100 ns"
};

// What the header says about the capture.
struct VcdHeaderInfo {
  WallTime date{};
  Duration period;                  // one sample every …
  std::string periodHow;            // "measured", "as given", "measured over the first 65536 samples"
  std::string sourceName;           // CP437, as the banner names it; empty: not named
  std::optional<uint64_t> triggerSample;
  Duration triggerTime;             // from the first sample
  std::vector<SampleTiming::Gap> gaps;
  VcdTimescale scale;
};
std::string VcdHeader(const VcdHeaderInfo& info);

// A comment block, as in the header or after the final stamp.
std::string VcdComment(const std::string& text);

// The value changes of a run of samples. Append takes samples with the clock marks that time
// them: marks[0].sample is the number of samples[0] in the dump, marks.back().sample the number
// after the last; each sample is stamped in a straight line between the marks around it (as
// SampleTiming::TimeOf places it). The first sample ever gives the initial values ($dumpvars);
// after that only changes of bits 4..7 are written. End writes the final stamp.
class VcdChangeEncoder {
 public:
  explicit VcdChangeEncoder(int64_t unitPs) : unitPs_(unitPs) {}
  void Append(std::string& out, std::span<const uint8_t> samples, std::span<const TimeMark> marks);
  void End(std::string& out, Duration length);
  bool Started() const { return started_; }

 private:
  void Stamp(std::string& out, Duration t);
  int64_t unitPs_;
  bool started_ = false;
  uint8_t previous_ = 0;
  int64_t lastStamp_ = -1;
};
