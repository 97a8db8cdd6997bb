/*
 * Answers timing questions from a list of marks, each a sample number with its time. Samples
 * between neighbouring marks count as evenly spaced, so a periodic timing needs just two marks.
 * The gap search compares each block between marks with the time it would have taken at the median
 * rate.
 */
#include "core/capture.h"

#include <algorithm>

SampleTiming SampleTiming::Periodic(uint64_t count, Duration period) {
  return SampleTiming({{0, Duration()}, {count, period.Times(static_cast<int64_t>(count))}}, false);
}

Duration SampleTiming::TimeOf(uint64_t i) const {
  if (marks_.size() < 2) return Duration();
  // The first mark past sample i; the sample lies in the block that ends there.
  auto after = std::upper_bound(marks_.begin(), marks_.end(), i,
                                [](uint64_t s, const TimeMark& m) { return s < m.sample; });
  // A sample at or past the last mark has no mark after it, so the last block is extended: with
  // marks at 0 and 100, sample 120 is scaled by 120/100. The next line extends the first block
  // backwards in the same way.
  if (after == marks_.end()) --after;
  if (after == marks_.begin()) ++after;
  const TimeMark& a = *(after - 1);
  const TimeMark& b = *after;
  const auto span = static_cast<int64_t>(b.sample - a.sample);
  if (span == 0) return a.time;
  const auto into = static_cast<int64_t>(i) - static_cast<int64_t>(a.sample);
  return a.time + (b.time - a.time).Scaled(into, span);
}

Duration SampleTiming::MeanPeriod() const {
  const uint64_t n = Samples();
  if (n == 0) return Duration();
  return Length().DividedBy(static_cast<int64_t>(n));
}

Duration SampleTiming::UsualPeriod() const {
  // The median time per sample over the blocks.
  std::vector<int64_t> perSample;
  for (size_t k = 1; k < marks_.size(); ++k) {
    const uint64_t n = marks_[k].sample - marks_[k - 1].sample;
    if (n != 0) perSample.push_back((marks_[k].time - marks_[k - 1].time).Picoseconds() / static_cast<int64_t>(n));
  }
  if (perSample.empty()) return Duration();
  // Puts just the middle element in place, the upper of the two for an even count. One long stall
  // hardly moves it, but would pull up a mean.
  std::nth_element(perSample.begin(), perSample.begin() + static_cast<long>(perSample.size() / 2), perSample.end());
  return Duration::Picoseconds(perSample[perSample.size() / 2]);
}

std::vector<SampleTiming::Gap> SampleTiming::Gaps() const {
  std::vector<Gap> gaps;
  if (!measured_ || marks_.size() < 3) return gaps;
  const Duration usualPerSample = UsualPeriod();
  for (size_t k = 1; k < marks_.size(); ++k) {
    const uint64_t n = marks_[k].sample - marks_[k - 1].sample;
    const Duration length = marks_[k].time - marks_[k - 1].time;
    const Duration usual = usualPerSample.Times(static_cast<int64_t>(n));
    if (n != 0 && IsGap(length, usual))
      gaps.push_back({marks_[k - 1].sample, marks_[k].sample, length, usual});
  }
  return gaps;
}

// Twice the usual time and at least 50 us more: a preemption, not the jitter of a clock read.
bool SampleTiming::IsGap(Duration length, Duration usual) {
  // For short blocks the second test decides: 55 us against a usual 10 us is over twice, but only
  // 45 us more, so no gap.
  return length > usual.Times(2) && length - usual > Duration::Microseconds(50);
}
