#include "core/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ParseDuration, TakesADecimalWithItsUnit) {
  struct Case {
    const char* text;
    int64_t ps;
  };
  for (const Case c : {Case{"1.37us", 1370000}, Case{"1370ns", 1370000}, Case{"1.3725us", 1372500},
                       Case{"2us", 2000000}, Case{"2\xC2\xB5s", 2000000}, Case{"0.002ms", 2000000},
                       Case{"500ms", 500000000000}, Case{"2s", 2000000000000}, Case{"1.5min", 90000000000000},
                       Case{"250ps", 250}, Case{".5us", 500000}, Case{"3.", -1}, Case{"0", 0}, Case{"0.0", 0}}) {
    const auto d = ParseDuration(c.text);
    if (c.ps < 0) {
      // "3." has no unit: only zero may go without one.
      EXPECT_FALSE(d.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->Picoseconds(), c.ps) << c.text;
  }
}

TEST(ParseDuration, RefusesWhatIsNoTime) {
  for (const char* text : {"", "us", "1.37", "1,37us", "-1us", "1.3.7us", "1 us", "2h", "1.37US", "1e3ns", "9999999min"}) {
    EXPECT_FALSE(ParseDuration(text).has_value()) << text;
  }
  // A bare number where the caller names its unit.
  EXPECT_EQ(ParseDuration("7", Duration::Microseconds(1)), Duration::Microseconds(7));
}

// The longest time that fits: up to it a time is read exactly; beyond it (a year in minutes, as
// long as the picoseconds' 64 bits cannot hold) it is no span, and known as too long, not as garbage.
TEST(ParseDuration, ReadsUpToTheLongestSpanAndKnowsALongerTimeAsTooLong) {
  EXPECT_EQ(ParseDuration("153333min"), Duration::Seconds(153333 * 60));
  EXPECT_FALSE(IsTooLongDuration("153333min"));
  for (const char* text : {"153334min", "527040min", "9999999min", "9300000s"}) {
    EXPECT_FALSE(ParseDuration(text).has_value()) << text;
    EXPECT_TRUE(IsTooLongDuration(text)) << text;
  }
  for (const char* text : {"", "2h", "-1us", "1e3ns", "soon"}) EXPECT_FALSE(IsTooLongDuration(text)) << text;
}

TEST(Duration, RoundsToWholeUnitsTiesToEvenAndSaturatesProducts) {
  struct Case {
    int64_t ps, us;
  };
  for (const Case c : {Case{1499999, 1}, Case{1500000, 2}, Case{2500000, 2}, Case{2500001, 3}, Case{-1500000, -2},
                       Case{-2500000, -2}, Case{499999, 0}}) {
    EXPECT_EQ(Duration::Picoseconds(c.ps).RoundedMicroseconds(), c.us) << c.ps;
  }
  EXPECT_EQ(Duration::Seconds(1).Times(std::numeric_limits<int64_t>::max()).Picoseconds(),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Duration::Seconds(-1).Times(std::numeric_limits<int64_t>::max()).Picoseconds(),
            std::numeric_limits<int64_t>::min());
  // num / den without overflow on the way: 64,896 s split into 64,896 samples.
  EXPECT_EQ(Duration::Seconds(64896).Scaled(64895, 64896), Duration::Seconds(64895));
}

TEST(DurationText, ShowsTheUnitThatReadsBestWithoutTrailingZeros) {
  struct Case {
    int64_t ps;
    const char* text;
  };
  for (const Case c : {Case{2000000, "2 us"}, Case{1370000, "1.37 us"}, Case{1371254, "1.371 us"},
                       Case{12500000000, "12.5 ms"}, Case{999, "999 ps"}, Case{1000, "1 ns"},
                       Case{3000000000000, "3 s"}, Case{0, "0 ps"}}) {
    EXPECT_EQ(DurationText(Duration::Picoseconds(c.ps)), c.text) << c.ps;
  }
  // Six decimals give every picosecond of a sample period.
  EXPECT_EQ(DurationText(Duration::Picoseconds(1371254), 6), "1.371254 us");
}

}  // namespace
