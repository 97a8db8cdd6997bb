#pragma once
// The gaps of a capture found while its blocks come (a stream that cannot wait for its end): the
// usual time per sample is the median over the first samples, and every stretch is judged against
// it by the rule of IsGap, the first samples' own once that is known. A capture shorter than that
// is judged as a whole, as TimeLine::Gaps() judges it.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/time_line.h"

class LearnedPeriodGapFinder {
 public:
  static constexpr uint64_t kLearnedSamples = 65536;
  explicit LearnedPeriodGapFinder(uint64_t learnedSamples = kLearnedSamples) : learnedSamples_(learnedSamples) {}

  // The next block (it begins where the last one ended, or after lost samples); the gaps judged by
  // now go to `found`.
  void Add(TimeLineView block, std::vector<Gap>& found);
  // The capture ended: the rest of the gaps.
  void Finish(std::vector<Gap>& found);

 private:
  void Learned(std::vector<Gap>& found);
  uint64_t learnedSamples_;
  std::vector<std::vector<TimeMark>> firstBlocks_;  // until the usual time is known
  uint64_t firstSamples_ = 0;
  std::optional<PeriodGapFinder> finder_;
};
