#pragma once
// The gaps of a capture found while its blocks come (a stream that cannot wait for its end): the
// usual time per sample is the median over the first samples, and every stretch is judged against
// it by the rule of IsGap, the first samples' own once that is known. A capture shorter than that
// is judged as a whole, as TimeLine::Gaps() judges it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/time_line.h"

class LearnedPeriodGapFinder {
 public:
  static constexpr uint64_t kLearnedSamples = 65536;
  explicit LearnedPeriodGapFinder(uint64_t learnedSamples = kLearnedSamples) : learnedSamples_(learnedSamples) {}

  // Room for this many marks of the first samples, taken now: for blocks that come on a thread that
  // must not allocate (the threads that read the port).
  void Reserve(size_t marks) { first_.Reserve(marks); }
  // The next block (it begins where the last one ended, or after a span of lost samples); the gaps
  // judged by now go to `found`.
  void Add(TimeLineView block, std::vector<Gap>& found);
  // The capture ended: the rest of the gaps.
  void Finish(std::vector<Gap>& found);

 private:
  void Learned(std::vector<Gap>& found);
  uint64_t learnedSamples_;
  // The first samples' marks, joined as one line, until the usual time is known; and where a block
  // began after lost samples instead of at the end of the one before (its first mark's index).
  TimeLine first_{{}, true};
  std::vector<size_t> afterLost_;
  uint64_t firstSamples_ = 0;
  std::optional<PeriodGapFinder> finder_;
};
