/*
 * Works out sample times from sparse clock marks and finds stretches where reading was held up.
 * Times between marks come from linear interpolation, by binary search for single lookups or by a
 * forward walk for rising ones. Gap finding takes the median time per sample as its measure, then
 * compares the stretches between marks with it, carrying the last one over from block to block.
 */
#include "core/time_line.h"

#include <algorithm>

namespace {
// Sample i in a straight line from mark a to mark b (a.sample <= i <= b.sample).
Duration Between(const TimeMark& a, const TimeMark& b, uint64_t i) {
  const auto span = static_cast<int64_t>(b.sample - a.sample);
  if (span == 0 || i <= a.sample) return a.time;
  return a.time + (b.time - a.time).Scaled(static_cast<int64_t>(i - a.sample), span);
}

constexpr int64_t kGapSamples = 3;
constexpr Duration kShortestGap = Duration::Microseconds(2);
}  // namespace

bool IsGap(uint64_t samples, Duration length, Duration perSample) {
  if (samples == 0) return false;
  const Duration excess = length - perSample.Times(static_cast<int64_t>(samples));
  // Both limits must be met. At 1 µs per sample, 10 samples taking 13 µs are no gap, as the excess
  // only equals three samples; at 0.1 µs the 2 µs floor decides.
  return excess > perSample.Times(kGapSamples) && excess >= kShortestGap;
}

Duration TimeLineView::TimeOf(uint64_t i) const {
  if (marks_.empty()) return Duration();
  if (i <= marks_.front().sample) return marks_.front().time;
  if (i >= marks_.back().sample) return marks_.back().time;
  // The first mark past sample i; the sample lies between it and the one before.
  const auto after = std::upper_bound(marks_.begin(), marks_.end(), i,
                                      [](uint64_t s, const TimeMark& m) { return s < m.sample; });
  // The early returns took both ends, so `after` is neither the first mark nor past the last, and
  // the one before it exists.
  return Between(*(after - 1), *after, i);
}

// next_ stays between calls and only moves forward, so a whole pass walks the marks once. That is
// why i must not fall.
Duration TimeLineView::Walker::TimeOf(uint64_t i) {
  if (marks_.empty()) return Duration();
  if (i <= marks_.front().sample) return marks_.front().time;
  while (next_ + 1 < marks_.size() && marks_[next_].sample <= i) ++next_;
  if (i >= marks_[next_].sample) return marks_[next_].time;
  return Between(marks_[next_ - 1], marks_[next_], i);
}

void TimeLineView::AppendSlice(uint64_t from, uint64_t to, uint64_t sampleOrigin, Duration timeOrigin,
                               std::vector<TimeMark>& out) const {
  out.push_back({from - sampleOrigin, TimeOf(from) - timeOrigin});
  // Strict comparisons leave out marks exactly at `from` and `to`, which are pushed separately and
  // would otherwise appear twice.
  for (const TimeMark& m : marks_)
    if (m.sample > from && m.sample < to) out.push_back({m.sample - sampleOrigin, m.time - timeOrigin});
  out.push_back({to - sampleOrigin, TimeOf(to) - timeOrigin});
}

void PeriodGapFinder::Stretch(const TimeMark& a, const TimeMark& b, std::vector<Gap>& gaps) const {
  const uint64_t n = b.sample - a.sample;
  const Duration length = b.time - a.time;
  if (IsGap(n, length, perSample_))
    gaps.push_back({a.sample, b.sample, length, perSample_.Times(static_cast<int64_t>(n))});
}

void PeriodGapFinder::Add(TimeLineView block, std::vector<Gap>& gaps) {
  const std::span<const TimeMark> marks = block.Marks();
  if (marks.size() < 2) return;
  if (started_) Stretch(lastPoint_, marks.front(), gaps);
  // Stops short of the block's last stretch, whose end is provisional. With marks at 0, 100 and
  // 200, the stretch from 100 waits until the next block's first mark, or Finish, closes it.
  for (size_t k = 1; k + 1 < marks.size(); ++k) Stretch(marks[k - 1], marks[k], gaps);
  started_ = true;
  lastPoint_ = marks[marks.size() - 2];
  pendingEnd_ = marks.back();
}

void PeriodGapFinder::Finish(std::vector<Gap>& gaps) {
  if (started_) Stretch(lastPoint_, pendingEnd_, gaps);
  started_ = false;
}

TimeLine TimeLine::Periodic(uint64_t count, Duration period) {
  return TimeLine({{0, Duration()}, {count, period.Times(static_cast<int64_t>(count))}}, false);
}

void TimeLine::AppendRun(TimeLineView run) {
  const std::span<const TimeMark> marks = run.Marks();
  if (marks.empty()) return;
  // The old end and the new first mark carry the same sample number; keeping both would break the
  // strictly rising order.
  if (!marks_.empty() && marks_.back().sample == marks.front().sample) marks_.pop_back();
  marks_.insert(marks_.end(), marks.begin(), marks.end());
}

Duration TimeLine::MeanPeriod() const {
  const uint64_t n = Samples();
  if (n == 0) return Duration();
  return Length().DividedBy(static_cast<int64_t>(n));
}

Duration TimeLineView::UsualPeriod() const {
  std::vector<int64_t> perSample;
  perSample.reserve(marks_.size());
  for (size_t k = 1; k < marks_.size(); ++k) {
    const uint64_t n = marks_[k].sample - marks_[k - 1].sample;
    if (n != 0) perSample.push_back((marks_[k].time - marks_[k - 1].time).Picoseconds() / static_cast<int64_t>(n));
  }
  if (perSample.empty()) return Duration();
  // For an even count this is the upper of the two middle values. nth_element puts just that one
  // in its sorted place, which is cheaper than a full sort.
  const auto middle = perSample.begin() + static_cast<long>(perSample.size() / 2);
  std::nth_element(perSample.begin(), middle, perSample.end());
  return Duration::Picoseconds(*middle);
}

std::vector<Gap> TimeLine::Gaps() const {
  std::vector<Gap> gaps;
  // Two marks make a single stretch, which would be compared with its own average and could not
  // stand out.
  if (!measured_ || marks_.size() < 3) return gaps;
  PeriodGapFinder finder(UsualPeriod());
  finder.Add(View(), gaps);
  finder.Finish(gaps);
  return gaps;
}
