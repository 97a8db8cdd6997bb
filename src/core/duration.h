#pragma once
// Time as the analyser measures and shows it: a span in picoseconds. A port read takes a fraction
// of a microsecond more or less than any whole number, so no time is ever kept in whole
// microseconds; it is rounded only where a screen field or a file needs a whole number.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Duration {
 public:
  constexpr Duration() = default;
  static constexpr Duration Picoseconds(int64_t ps) { return Duration(ps); }
  static constexpr Duration Nanoseconds(int64_t ns) { return Duration(ns * 1000); }
  static constexpr Duration Microseconds(int64_t us) { return Duration(us * 1000000); }
  static constexpr Duration Milliseconds(int64_t ms) { return Duration(ms * 1000000000); }
  static constexpr Duration Seconds(int64_t s) { return Duration(s * 1000000000000); }

  constexpr int64_t Picoseconds() const { return ps_; }
  // Whole units, rounded to the nearest, ties to even.
  int64_t RoundedNanoseconds() const { return RoundedDivision(ps_, 1000); }
  int64_t RoundedMicroseconds() const { return RoundedDivision(ps_, 1000000); }
  double InSeconds() const { return static_cast<double>(ps_) * 1e-12; }

  constexpr Duration operator+(Duration o) const { return Duration(ps_ + o.ps_); }
  constexpr Duration operator-(Duration o) const { return Duration(ps_ - o.ps_); }
  constexpr Duration& operator+=(Duration o) { ps_ += o.ps_; return *this; }
  constexpr Duration& operator-=(Duration o) { ps_ -= o.ps_; return *this; }
  constexpr auto operator<=>(const Duration&) const = default;

  // The span `count` times over, held at the largest span when the product leaves the range.
  Duration Times(int64_t count) const;
  // The span times num / den (den > 0), rounded to the picosecond, without overflow on the way.
  Duration Scaled(int64_t num, int64_t den) const;
  // The span divided into `parts` equal pieces (parts > 0), rounded to the picosecond.
  Duration DividedBy(int64_t parts) const { return Duration(RoundedDivision(ps_, parts)); }

  static int64_t RoundedDivision(int64_t value, int64_t divisor);

 private:
  constexpr explicit Duration(int64_t ps) : ps_(ps) {}
  int64_t ps_ = 0;
};

// The longest span a text reads as: 9.2e18 ps, a little over 106 days (picoseconds in 64 bits).
inline constexpr Duration kLongestParsedDuration = Duration::Picoseconds(9200000000000000000);

// "1.37us", "1370ns", "500ms", "2s", "1.5min", "0": a decimal number and one of the units ps, ns,
// us (or µs), ms, s, min; nothing when the text is not such a time, is negative, or is longer than
// kLongestParsedDuration. A bare number is taken only where `bareUnit` gives its unit.
std::optional<Duration> ParseDuration(std::string_view text, std::optional<Duration> bareUnit = std::nullopt);
// Whether the text is a time in that form, only longer than kLongestParsedDuration.
bool IsTooLongDuration(std::string_view text, std::optional<Duration> bareUnit = std::nullopt);
// The span in the unit that reads best, with up to `decimals` decimals (6 give every picosecond of
// a span below a millisecond): "2 us", "1.371 us", "12.5 ms"; with 6, "1.371254 us".
std::string DurationText(Duration d, int decimals = 3);
