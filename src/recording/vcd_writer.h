#pragma once
// A capture as a Value Change Dump, the text format that waveform viewers and protocol decoders
// read. The time unit is one microsecond; sample i is stamped at i times the time per sample.
#include <cstdint>
#include <string>

#include "host/host.h"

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

// The dump of the samples of `image` (65,000 bytes; samples at offsets 16 to 64,911, the note area
// before them is not written), one sample every `periodMicroseconds` (at least 1), with `date` in
// the header.
std::string WriteVcd(const uint8_t* image, int32_t periodMicroseconds, const WallTime& date);

// Writes the dump to `path`, replacing an existing file atomically. Returns 0 or the errno of the
// failing step.
int WriteVcdFile(const std::string& path, const uint8_t* image, int32_t periodMicroseconds,
                 const WallTime& date);
