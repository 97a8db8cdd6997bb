#include "core/time_line.h"

#include <gtest/gtest.h>

namespace {

Duration Us(int64_t us) { return Duration::Microseconds(us); }

TEST(TimeLine, APeriodicLinePlacesSampleIAtITimesThePeriod) {
  const TimeLine t = TimeLine::Periodic(64896, Duration::Nanoseconds(1370));
  EXPECT_FALSE(t.Measured());
  EXPECT_EQ(t.Samples(), 64896u);
  for (uint64_t i : {0u, 1u, 255u, 40000u, 64895u}) {
    EXPECT_EQ(t.TimeOf(i), Duration::Nanoseconds(1370).Times(static_cast<int64_t>(i))) << i;
  }
  EXPECT_EQ(t.Length(), Duration::Nanoseconds(1370).Times(64896));
  EXPECT_EQ(t.MeanPeriod(), Duration::Nanoseconds(1370));
  EXPECT_TRUE(t.Gaps().empty());
}

TEST(TimeLine, SamplesBetweenMarksLieInAStraightLineAndTheWalkerAgrees) {
  // Two blocks of 4 samples (8 us, then 4 us), then marks at every sample, as a slow source
  // stamps them: one of its reads held up by 30 us moves no other sample.
  const TimeLine t({{0, Us(0)}, {4, Us(8)}, {8, Us(12)}, {9, Us(13)}, {10, Us(43)}, {11, Us(44)}, {12, Us(45)}});
  struct Case {
    uint64_t sample;
    int64_t us;
  } cases[] = {{0, 0}, {1, 2}, {3, 6}, {4, 8}, {5, 9}, {7, 11}, {8, 12}, {9, 13}, {10, 43}, {11, 44}, {12, 45}};
  TimeLineView::Walker walker(t.View());
  for (const Case c : cases) {
    EXPECT_EQ(t.TimeOf(c.sample), Us(c.us)) << c.sample;
    EXPECT_EQ(walker.TimeOf(c.sample), Us(c.us)) << c.sample;
  }
  EXPECT_EQ(t.TimeOf(99), Us(45));  // past the end: the end's time
  EXPECT_EQ(t.MeanPeriod(), Us(45).DividedBy(12));
}

TEST(TimeLine, ARunGoesOnWhereTheLastEndedAndASliceIsRenumbered) {
  // A run's end mark says where the next sample would come; the next run's first mark is that
  // sample's own time and takes its place.
  TimeLine t({}, true);
  const std::vector<TimeMark> first = {{0, Us(1)}, {256, Us(513)}};
  const std::vector<TimeMark> second = {{256, Us(530)}, {512, Us(1042)}};
  t.AppendRun(TimeLineView(first));
  t.AppendRun(TimeLineView(second));
  EXPECT_EQ(t.Marks(), (std::vector<TimeMark>{{0, Us(1)}, {256, Us(530)}, {512, Us(1042)}}));
  EXPECT_EQ(t.Length(), Us(1041));

  std::vector<TimeMark> slice;
  t.View().AppendSlice(128, 384, 100, Us(1), slice);
  // Ends interpolated, the mark inside kept; numbered from 100, timed from 1 us.
  EXPECT_EQ(slice, (std::vector<TimeMark>{{28, Duration::Nanoseconds(264500)}, {156, Us(529)}, {284, Us(785)}}));
}

TEST(TimeLine, AStretchMoreThanAFewReadsLongerThanUsualIsAGap) {
  struct Case {
    uint64_t samples;
    int64_t lengthNs, perSampleNs;
    bool gap;
  } cases[] = {
      {1, 1370, 1370, false},      // one read
      {1, 5480, 1370, false},      // four reads' time: three longer than usual, not more
      {1, 5600, 1370, true},       // more than that
      {256, 350720 + 3000, 1370, false},  // a block three reads late
      {256, 350720 + 4200, 1370, true},
      {256, 6400 + 1900, 25, false},   // a fast source: at least 2 us, not three of its reads
      {256, 6400 + 2000, 25, true},
      {256, 512000 + 40000, 2000, true},  // 40 us in a block of 512 us: twenty reads
      {0, 1000000, 1370, false},   // no samples, no gap
  };
  for (const Case c : cases)
    EXPECT_EQ(IsGap(c.samples, Duration::Nanoseconds(c.lengthNs), Duration::Nanoseconds(c.perSampleNs)), c.gap)
        << c.samples << " samples in " << c.lengthNs << " ns";

  std::vector<TimeMark> marks;
  Duration time;
  for (uint64_t s = 0; s <= 2560; s += 256) {
    marks.push_back({s, time});
    // 512 us a block with a little jitter; the block from 1024 held up by 3 ms.
    time += Us(512) + Duration::Nanoseconds(static_cast<int64_t>(s % 7)) + (s == 1024 ? Duration::Milliseconds(3) : Duration());
  }
  const auto gaps = TimeLine(marks).Gaps();
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].firstSample, 1024u);
  EXPECT_EQ(gaps[0].endSample, 1280u);
  EXPECT_GT(gaps[0].length, Duration::Milliseconds(3));
  EXPECT_LT(gaps[0].usual, Us(513));
}

}  // namespace
