#include "core/capture.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleTiming, APeriodicTimingPlacesSampleIAtITimesThePeriod) {
  const SampleTiming t = SampleTiming::Periodic(64896, Duration::Nanoseconds(1370));
  EXPECT_FALSE(t.Measured());
  EXPECT_EQ(t.Samples(), 64896u);
  for (uint64_t i : {0u, 1u, 255u, 40000u, 64895u}) {
    EXPECT_EQ(t.TimeOf(i), Duration::Nanoseconds(1370).Times(static_cast<int64_t>(i))) << i;
  }
  EXPECT_EQ(t.Length(), Duration::Nanoseconds(1370).Times(64896));
  EXPECT_EQ(t.MeanPeriod(), Duration::Nanoseconds(1370));
  EXPECT_TRUE(t.Gaps().empty());
}

TEST(SampleTiming, MeasuredMarksPlaceEachSampleInAStraightLineWithinItsBlock) {
  // Two blocks of 4 samples: the first took 8 us, the second 4 us.
  const SampleTiming t({{0, Duration()}, {4, Duration::Microseconds(8)}, {8, Duration::Microseconds(12)}});
  struct Case {
    uint64_t sample;
    int64_t us;
  };
  for (const Case c : {Case{0, 0}, Case{1, 2}, Case{3, 6}, Case{4, 8}, Case{5, 9}, Case{7, 11}}) {
    EXPECT_EQ(t.TimeOf(c.sample), Duration::Microseconds(c.us)) << c.sample;
  }
  EXPECT_EQ(t.MeanPeriod(), Duration::Microseconds(12).DividedBy(8));
}

TEST(SampleTiming, ABlockFarLongerThanTheUsualIsAGap) {
  std::vector<TimeMark> marks;
  Duration time;
  for (uint64_t s = 0; s <= 2560; s += 256) {
    marks.push_back({s, time});
    // 512 us a block, a little jitter; the block from 1024 held up by 3 ms, the one from 2048 by
    // 40 us (no gap: that much a clock read or a cache miss can cost).
    time += Duration::Microseconds(512) + Duration::Nanoseconds(static_cast<int64_t>(s % 7)) +
            (s == 1024 ? Duration::Milliseconds(3) : Duration()) + (s == 2048 ? Duration::Microseconds(40) : Duration());
  }
  const auto gaps = SampleTiming(marks).Gaps();
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].firstSample, 1024u);
  EXPECT_EQ(gaps[0].endSample, 1280u);
  EXPECT_GT(gaps[0].length, Duration::Milliseconds(3));
  EXPECT_LT(gaps[0].usual, Duration::Microseconds(513));
}

}  // namespace
