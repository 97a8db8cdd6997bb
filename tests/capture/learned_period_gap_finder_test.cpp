#include "capture/learned_period_gap_finder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

Duration Us(int64_t us) { return Duration::Microseconds(us); }

// Per-read marks 1 us apart with held-up reads after the samples in `late`.
std::vector<TimeMark> Reads(uint64_t from, uint64_t count, Duration& time, std::initializer_list<uint64_t> late) {
  std::vector<TimeMark> marks;
  for (uint64_t s = from; s <= from + count; ++s) {
    marks.push_back({s, time});
    time += Us(1);
    for (const uint64_t l : late)
      if (s == l) time += Us(20);
  }
  return marks;
}

TEST(LearnedPeriodGapFinder, FindsInBlocksWhatTheWholeLineFinds) {
  // Three runs as a stream hands them over; one hold-up inside a run, one right at the hand-over.
  Duration time;
  const auto a = Reads(0, 100, time, {40});
  time -= Us(1);  // the next run's first read follows the last at its usual distance...
  time += Us(20);  // ...but this one was held up
  const auto b = Reads(100, 100, time, {});
  time -= Us(1);
  const auto c = Reads(200, 100, time, {250});

  TimeLine whole({}, true);
  for (const auto* run : {&a, &b, &c}) whole.AppendRun(TimeLineView(*run));
  const std::vector<Gap> expected = whole.Gaps();
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[1].firstSample, 99u);  // from the last read of one run to the first of the next
  EXPECT_EQ(expected[1].endSample, 100u);

  for (const uint64_t learned : {50u, 150u, 1000u}) {
    LearnedPeriodGapFinder finder(learned);
    std::vector<Gap> found;
    for (const auto* run : {&a, &b, &c}) finder.Add(TimeLineView(*run), found);
    finder.Finish(found);
    ASSERT_EQ(found.size(), expected.size()) << learned;
    for (size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].firstSample, expected[k].firstSample) << learned;
      EXPECT_EQ(found[k].length, expected[k].length) << learned;
    }
  }
}


// The writer dropped samples 100 to 149: the next block begins after them, not where the last one
// ended. Those samples were read at the usual pace, so the stretch from the last read before them to
// the first after is a gap only when that read was held up too; and however many samples the finder
// learns from, it judges the stretch the same.
TEST(LearnedPeriodGapFinder, JudgesTheStretchOverLostSamplesFromReadToRead) {
  for (const int64_t heldUpUs : {0, 20}) {
    Duration time;
    const auto a = Reads(0, 100, time, {});
    time -= Us(1);
    time += Us(50 + heldUpUs);  // the 50 lost reads, and the hold-up before the next one
    const auto c = Reads(150, 100, time, {});
    for (const uint64_t learned : {50u, 120u, 1000u}) {
      LearnedPeriodGapFinder finder(learned);
      std::vector<Gap> found;
      finder.Add(TimeLineView(a), found);
      finder.Add(TimeLineView(c), found);
      finder.Finish(found);
      if (heldUpUs == 0) {
        EXPECT_TRUE(found.empty()) << learned;
        continue;
      }
      ASSERT_EQ(found.size(), 1u) << learned;
      EXPECT_EQ(found[0].firstSample, 99u) << learned;
      EXPECT_EQ(found[0].endSample, 150u) << learned;
      EXPECT_EQ(found[0].length, Us(71)) << learned;
      EXPECT_EQ(found[0].usual, Us(51)) << learned;
    }
  }
}

}  // namespace
