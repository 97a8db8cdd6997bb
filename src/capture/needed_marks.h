#pragma once
// The marks of a run that an output of it needs, where a source stamped every read and the run is
// held for long (a stream's pretrigger while the trigger is awaited): the first and the end, one at
// every kNeededBlock-th sample (so that no stretch between two kept marks is longer than a fast
// source's block), one at every sample that changes a shown line (its own time), and both ends of
// every stretch that took more than twice the run's usual time per sample (a held-up read an output
// tells as a gap). A run stamped in blocks already is kept whole.
#include <cstdint>
#include <vector>

#include "core/time_line.h"

inline constexpr uint64_t kNeededBlock = 256;

// `changes(n)`: whether sample n changes a shown line against the sample before it.
template <class ChangesAt>
void AppendNeededMarks(TimeLineView line, ChangesAt changes, std::vector<TimeMark>& out) {
  const std::span<const TimeMark> marks = line.Marks();
  if (marks.size() <= line.Samples() / kNeededBlock + 2) {
    out.insert(out.end(), marks.begin(), marks.end());
    return;
  }
  const int64_t longPerSample = 2 * line.UsualPeriod().Picoseconds();
  // Whether the stretch from mark a to mark b took more than twice the usual time per sample.
  const auto isLong = [longPerSample](const TimeMark& a, const TimeMark& b) {
    return (b.time - a.time).Picoseconds() > longPerSample * static_cast<int64_t>(b.sample - a.sample);
  };
  for (size_t k = 0; k < marks.size(); ++k) {
    const TimeMark& m = marks[k];
    const bool edge = k == 0 || k + 1 == marks.size() || (m.sample - line.First()) % kNeededBlock == 0;
    const bool longBefore = k > 0 && isLong(marks[k - 1], m);
    const bool longAfter = k + 1 < marks.size() && isLong(m, marks[k + 1]);
    if (edge || longBefore || longAfter || (m.sample < line.End() && changes(m.sample))) out.push_back(m);
  }
}
