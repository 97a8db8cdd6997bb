#include "app/progress_line.h"

#include <cstdio>

namespace {
std::string DecimalComma(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}
}  // namespace

std::string GermanCount(uint64_t n) {
  // Built front to back, a dot before every group of three that still follows: no insertion into
  // the middle of a string, which GCC 12 at -O3 takes for an overlapping copy (-Wrestrict).
  const std::string digits = std::to_string(n);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  return grouped;
}

std::string GermanSeconds(Duration d) {
  if (d < Duration::Seconds(1)) return std::to_string(d.RoundedNanoseconds() / 1000000) + " ms";
  return DecimalComma(d.InSeconds(), 1) + " s";
}

std::string GermanRate(uint64_t samples, Duration d) {
  if (d <= Duration()) return "–";
  const double rate = static_cast<double>(samples) / d.InSeconds();
  if (rate >= 1e6) return DecimalComma(rate / 1e6, 1) + " Mio./s";
  return GermanCount(static_cast<uint64_t>(rate + 0.5)) + "/s";
}

std::string ProgressText(const StreamProgress& p) {
  if (p.waiting)
    return "warte auf Trigger … " + GermanSeconds(p.elapsed) + ", " + GermanCount(p.taken) + " Abtastwerte gelesen";
  return GermanCount(p.written) + " Abtastwerte, " + GermanSeconds(p.elapsed) + ", " + GermanRate(p.taken, p.elapsed);
}
