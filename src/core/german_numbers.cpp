/*
 * Turns counts, durations and rates into German text, holding no state. Whole numbers get their
 * thousands dots in GermanCount and fractions their comma in DecimalComma; the other functions
 * pick a unit by size and add it.
 */
#include "core/german_numbers.h"

#include <cstdio>

namespace {
std::string DecimalComma(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // Without a grouping flag, printf's only dot is the decimal point, so replacing each one is
  // enough.
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}
}  // namespace

std::string GermanCount(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: in 64896 three remain at i = 2, giving "64.896"; i != 0
    // keeps 500000 from starting with a dot.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  return grouped;
}

std::string GermanSeconds(Duration d) {
  // The division truncates, so 130.9 ms reads "130 ms".
  if (d < Duration::Seconds(1)) return std::to_string(d.RoundedNanoseconds() / 1000000) + " ms";
  return DecimalComma(d.InSeconds(), 1) + " s";
}

std::string GermanShortTime(Duration d) {
  if (d < Duration::Milliseconds(1)) return std::to_string(d.RoundedMicroseconds()) + " µs";
  if (d < Duration::Seconds(1)) return DecimalComma(static_cast<double>(d.RoundedMicroseconds()) / 1000.0, 1) + " ms";
  return DecimalComma(d.InSeconds(), 1) + " s";
}

std::string GermanRate(uint64_t samples, Duration d) {
  // An empty or negative span has no rate; returning here also avoids dividing by zero.
  if (d <= Duration()) return "–";
  const double rate = static_cast<double>(samples) / d.InSeconds();
  if (rate >= 1e6) return DecimalComma(rate / 1e6, 1) + " Mio./s";
  return GermanCount(static_cast<uint64_t>(rate + 0.5)) + "/s";
}

std::string GermanSamples(uint64_t n) { return GermanCount(n) + (n == 1 ? " Abtastwert" : " Abtastwerte"); }

std::string GermanSamplesDative(uint64_t n) { return GermanCount(n) + (n == 1 ? " Abtastwert" : " Abtastwerten"); }
