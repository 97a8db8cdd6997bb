/*
 * Arithmetic on picosecond spans and their conversion from and to text. Quotients round to the
 * nearest with ties to even, and scaled results that leave 64 bits are held at the end of the
 * range instead of wrapping. Both text readers share one helper that works in double, which lets
 * them tell a text that is no time from one that is merely too long.
 */
#include "core/duration.h"

#include <cmath>
#include <cstdio>
#include <limits>

int64_t Duration::RoundedDivision(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  int64_t rest = value % divisor;
  // C++ division truncates toward zero, so a negative value leaves a negative rest. For -7 / 2 the
  // pair -3, -1 becomes -4, 1; that is a tie, and the even -4 stays. This needs a positive
  // divisor.
  if (rest < 0) rest += divisor, --quotient;  // quotient is now the floor
  const int64_t twice = 2 * rest;
  if (twice > divisor || (twice == divisor && quotient % 2 != 0)) ++quotient;
  return quotient;
}

Duration Duration::Times(int64_t count) const {
  int64_t product = 0;
  if (__builtin_mul_overflow(ps_, count, &product)) {
    // The overflowed product no longer shows its sign, so the sign comes from the factors. Neither
    // can be zero here, as a zero product always fits.
    const bool negative = (ps_ < 0) != (count < 0);
    return Duration(negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max());
  }
  return Duration(product);
}

Duration Duration::Scaled(int64_t num, int64_t den) const {
  // In 64 bits where the product fits (every time within a capture), in 128 where not; both round
  // alike.
  int64_t narrow = 0;
  if (!__builtin_mul_overflow(ps_, num, &narrow)) return Duration(RoundedDivision(narrow, den));
  __extension__ typedef __int128 Wide;
  const Wide product = static_cast<Wide>(ps_) * num;
  Wide quotient = product / den;
  Wide rest = product % den;
  if (rest < 0) rest += den, --quotient;
  if (2 * rest > den || (2 * rest == den && quotient % 2 != 0)) ++quotient;
  // The wide product always fits, but when num exceeds den the quotient may still be too large for
  // 64 bits.
  if (quotient > std::numeric_limits<int64_t>::max()) return Duration(std::numeric_limits<int64_t>::max());
  if (quotient < std::numeric_limits<int64_t>::min()) return Duration(std::numeric_limits<int64_t>::min());
  return Duration(static_cast<int64_t>(quotient));
}

namespace {
struct Unit {
  std::string_view name;
  int64_t ps;
};
constexpr Unit kUnits[] = {{"ps", 1},
                           {"ns", 1000},
                           {"us", 1000000},
                           {"\xC2\xB5s", 1000000},  // µs in UTF-8
                           {"ms", 1000000000},
                           {"s", 1000000000000},
                           {"min", 60000000000000}};
// 9.2e18 is exact in a double and lies below 2^63, about 9.223e18, so a value that passes this
// bound cannot overflow the cast at the top.
constexpr double kLongestPs = static_cast<double>(kLongestParsedDuration.Picoseconds());

// The picoseconds a time's text stands for, unrounded and unbounded; nothing when it is no time.
std::optional<double> ParsedPicoseconds(std::string_view text, std::optional<Duration> bareUnit) {
  size_t digitsEnd = 0;
  bool sawDigit = false, sawPoint = false;
  while (digitsEnd < text.size()) {
    // The scan ends at the first character that cannot continue the number, and the remainder must
    // be a unit. "1.2.3us" leaves ".3us", which matches none, and "-1us" stops before any digit.
    const char c = text[digitsEnd];
    if (c >= '0' && c <= '9') {
      sawDigit = true;
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      break;
    }
    ++digitsEnd;
  }
  if (!sawDigit) return std::nullopt;
  const std::string_view number = text.substr(0, digitsEnd);
  const std::string_view unitName = text.substr(digitsEnd);

  double unitPs = 0;
  if (unitName.empty()) {
    if (!bareUnit) {
      // "0" needs no unit: nothing is nothing in every unit.
      bool allZero = true;
      for (const char c : number) allZero = allZero && (c == '0' || c == '.');
      if (!allZero) return std::nullopt;
      return 0.0;
    }
    unitPs = static_cast<double>(bareUnit->Picoseconds());
  } else {
    for (const Unit& u : kUnits)
      if (u.name == unitName) unitPs = static_cast<double>(u.ps);
    // No unit in the table is 0, so 0 still means that no name matched.
    if (unitPs == 0) return std::nullopt;
  }

  // The number exactly in decimal: integer part and fraction, each as digits.
  double value = 0, scale = 1;
  bool fraction = false;
  for (const char c : number) {
    if (c == '.') {
      fraction = true;
      continue;
    }
    if (fraction) {
      scale /= 10;
      value += (c - '0') * scale;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  // Decimal fractions summed in a double can be slightly off. Rounding here gives "1.37us" its
  // 1370000 ps, where a later cast alone could cut off one picosecond.
  return std::nearbyint(value * unitPs);
}
}  // namespace

std::optional<Duration> ParseDuration(std::string_view text, std::optional<Duration> bareUnit) {
  const std::optional<double> ps = ParsedPicoseconds(text, bareUnit);
  // Beyond the bound the product no longer fits the picoseconds' 64 bits.
  if (!ps || !(*ps <= kLongestPs)) return std::nullopt;
  return Duration::Picoseconds(static_cast<int64_t>(*ps));
}

bool IsTooLongDuration(std::string_view text, std::optional<Duration> bareUnit) {
  const std::optional<double> ps = ParsedPicoseconds(text, bareUnit);
  return ps && *ps > kLongestPs;
}

std::string DurationText(Duration d, int decimals) {
  const int64_t ps = d.Picoseconds();
  // The unit is chosen by size without sign, so -1500 ps reads as "-1.5 ns".
  const int64_t magnitude = ps < 0 ? -ps : ps;
  const char* unit = "ps";
  double value = static_cast<double>(ps);
  if (magnitude >= 1000000000000) unit = "s", value /= 1e12;
  else if (magnitude >= 1000000000) unit = "ms", value /= 1e9;
  else if (magnitude >= 1000000) unit = "us", value /= 1e6;
  else if (magnitude >= 1000) unit = "ns", value /= 1e3;
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // No trailing zeros: "2 us", "1.5 us", "1.371 us".
  while (out.back() == '0') out.pop_back();
  // The decimal point keeps the loop above out of the whole part: "10.000" shrinks to "10.", and
  // only then does the point go.
  if (out.back() == '.') out.pop_back();
  return out + " " + unit;
}
