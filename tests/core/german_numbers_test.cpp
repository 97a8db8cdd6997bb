/*
 * Checks the German form of counts, times and rates: a dot between thousands, a decimal comma, and
 * a unit that grows with the value.
 */
#include "core/german_numbers.h"

#include <gtest/gtest.h>

namespace {

TEST(GermanNumbers, CountsTimesAndRates) {
  EXPECT_EQ(GermanCount(0), "0");
  EXPECT_EQ(GermanCount(999), "999");
  EXPECT_EQ(GermanCount(1000), "1.000");
  EXPECT_EQ(GermanCount(64896), "64.896");
  EXPECT_EQ(GermanCount(100000000), "100.000.000");
  EXPECT_EQ(GermanSeconds(Duration::Milliseconds(130)), "130 ms");
  // 3.25 s lies halfway between 3.2 and 3.3; the even digit is shown.
  EXPECT_EQ(GermanSeconds(Duration::Milliseconds(3250)), "3,2 s");
  EXPECT_EQ(GermanRate(38500000, Duration::Seconds(1)), "38,5 Mio./s");
  EXPECT_EQ(GermanRate(64896, Duration::Milliseconds(130)), "499.200/s");
  // No time has passed, so a dash replaces the division by zero.
  EXPECT_EQ(GermanRate(5, Duration()), "–");
  EXPECT_EQ(GermanShortTime(Duration::Nanoseconds(51400)), "51 µs");
  EXPECT_EQ(GermanShortTime(Duration::Nanoseconds(4351000)), "4,4 ms");
  EXPECT_EQ(GermanShortTime(Duration::Milliseconds(1250)), "1,2 s");
}

}  // namespace
