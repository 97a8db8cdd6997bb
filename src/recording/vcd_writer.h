#pragma once
// A capture as a Value Change Dump, the text format that waveform viewers and protocol decoders
// read. Each sample is stamped with its own time (measured, or the period times its index); the
// time unit is the coarsest that keeps every stamp within 5 % of a sample period of its time.
#include <cstdint>
#include <string>

#include "core/capture.h"
#include "core/wall_time.h"

// The four status lines in the dump, bit 4 to bit 7 of each sample, as read from the register:
// bit 7 is the register's Busy bit, which the port inverts from the Busy pin; it is written as
// stored, so its wire is named busy_raw.
struct VcdLine {
  int bit;
  char code;         // the identifier code of the wire in the value changes
  const char* name;  // the wire's name
};
inline constexpr VcdLine kVcdLines[4] = {
    {4, '!', "select"}, {5, '"', "paper_end"}, {6, '#', "ack"}, {7, '$', "busy_raw"}};

// A VCD time unit: 1, 10 or 100 of s, ms, us, ns or ps (readers take no other number).
struct VcdTimescale {
  int64_t unitPs;
  std::string text;  // "1 us", "100 ns"
};
// The coarsest unit in which every sample's stamp (and the end) lies within 5 % of the mean
// sample period of its time: a decoder expands a dump to one sample per unit, so a needlessly fine
// unit only makes it slow.
VcdTimescale ChooseTimescale(const SampleTiming& timing);

// The dump of a capture with `date` in the header.
std::string WriteVcd(const Capture& capture, const WallTime& date);

// Writes the dump to `path`, replacing an existing file atomically. Returns 0 or the errno of the
// failing step.
int WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date);
