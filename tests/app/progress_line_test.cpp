#include <gtest/gtest.h>

#include <cstdint>

#include "app/progress_line.h"

namespace {

TEST(ProgressLine, GermanNumbersTimesAndRates) {
  EXPECT_EQ(GermanCount(0), "0");
  EXPECT_EQ(GermanCount(999), "999");
  EXPECT_EQ(GermanCount(1000), "1.000");
  EXPECT_EQ(GermanCount(64896), "64.896");
  EXPECT_EQ(GermanCount(100000000), "100.000.000");
  EXPECT_EQ(GermanCount(1234567), "1.234.567");
  EXPECT_EQ(GermanCount(UINT64_MAX), "18.446.744.073.709.551.615");
  EXPECT_EQ(GermanSeconds(Duration::Milliseconds(130)), "130 ms");
  EXPECT_EQ(GermanSeconds(Duration::Milliseconds(3250)), "3,2 s");
  EXPECT_EQ(GermanRate(38500000, Duration::Seconds(1)), "38,5 Mio./s");
  EXPECT_EQ(GermanRate(64896, Duration::Milliseconds(130)), "499.200/s");
  EXPECT_EQ(GermanRate(5, Duration()), "–");
}

TEST(ProgressLine, ShowsTheWaitOrTheSamplesWritten) {
  StreamProgress waiting{true, 1234567, 0, Duration::Milliseconds(2500)};
  EXPECT_EQ(ProgressText(waiting), "warte auf Trigger … 2,5 s, 1.234.567 Abtastwerte gelesen");
  StreamProgress capturing{false, 40000000, 39000000, Duration::Seconds(1)};
  EXPECT_EQ(ProgressText(capturing), "39.000.000 Abtastwerte, 1,0 s, 40,0 Mio./s");
}

}  // namespace
