#pragma once
// The marks of a run that an output of it needs, where a source stamped every read and the run is
// held for long (a stream's pretrigger, the window's last capture while the next one runs): the
// first and the end, one at every kNeededBlock-th sample (so that no stretch between two kept
// marks is longer than a fast source's block), one at every sample that changes a shown line (its
// own time), and both ends of every stretch that took more than twice the run's usual time per
// sample (a held-up read an output tells as a gap). A run stamped in blocks already is kept whole.
#include <algorithm>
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
  std::vector<int64_t> steps;
  steps.reserve(marks.size());
  for (size_t k = 1; k < marks.size(); ++k) steps.push_back((marks[k].time - marks[k - 1].time).Picoseconds());
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
  const int64_t longStep = 2 * steps[steps.size() / 2];
  for (size_t k = 0; k < marks.size(); ++k) {
    const TimeMark& m = marks[k];
    const bool edge = k == 0 || k + 1 == marks.size() || (m.sample - line.First()) % kNeededBlock == 0;
    const bool longBefore = k > 0 && (m.time - marks[k - 1].time).Picoseconds() > longStep;
    const bool longAfter = k + 1 < marks.size() && (marks[k + 1].time - m.time).Picoseconds() > longStep;
    if (edge || longBefore || longAfter || (m.sample < line.End() && changes(m.sample))) out.push_back(m);
  }
}
