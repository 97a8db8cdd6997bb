#include "recording/vcd_writer.h"

#include <cstdio>
#include <span>

#include "files/atomic_file.h"
#include "analyzer/analyzer.h"

namespace {

void AppendChange(std::string& out, uint8_t sample, const VcdLine& line) {
  out += ((sample >> line.bit) & 1) ? '1' : '0';
  out += line.code;
  out += '\n';
}

std::string Header(int32_t periodMicroseconds, const WallTime& date) {
  char dateText[64];
  std::snprintf(dateText, sizeof dateText, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                date.day, date.hour, date.minute, date.second);
  std::string out;
  out += "$date\n   ";
  out += dateText;
  out += "\n$end\n";
  out += "$version\n   lptanalyzer " LPT_VERSION "\n$end\n";
  out += "$comment\n   Printer status register bits 4 to 7 as read, one sample every " +
         std::to_string(periodMicroseconds) +
         " us; busy_raw is bit 7, the inverse of the Busy pin.\n$end\n";
  // Readers accept only 1, 10 or 100 as the number of a time scale (GTKWave takes "2 us" for one
  // second), so the unit is one microsecond and a sample's stamp is its index times the period.
  out += "$timescale 1 us $end\n";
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

}  // namespace

std::string WriteVcd(const uint8_t* image, int32_t periodMicroseconds, const WallTime& date) {
  const uint8_t* samples = image + kFirstSampleOffset;
  std::string out = Header(periodMicroseconds, date);
  // The generator's bursts make about a thousand changes a capture; a quiet line costs nothing.
  out.reserve(out.size() + 16384);

  out += "#0\n$dumpvars\n";
  for (const VcdLine& line : kVcdLines) AppendChange(out, samples[0], line);
  out += "$end\n";

  const uint64_t period = static_cast<uint64_t>(periodMicroseconds);
  uint8_t previous = samples[0];
  for (uint32_t i = 1; i < kSampleCount; ++i) {
    const uint8_t changed = static_cast<uint8_t>((samples[i] ^ previous) & 0xF0);
    if (changed != 0) {
      out += '#';
      out += std::to_string(i * period);
      out += '\n';
      for (const VcdLine& line : kVcdLines)
        if ((changed >> line.bit) & 1) AppendChange(out, samples[i], line);
    }
    previous = samples[i];
  }
  // The last sample lasts one period: the dump ends where the capture does.
  out += '#';
  out += std::to_string(kSampleCount * period);
  out += '\n';
  return out;
}

int WriteVcdFile(const std::string& path, const uint8_t* image, int32_t periodMicroseconds,
                 const WallTime& date) {
  const std::string text = WriteVcd(image, periodMicroseconds, date);
  return WriteFileAtomically(
      path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
