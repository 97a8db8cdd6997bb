#include "capture/learned_period_gap_finder.h"

#include <span>

void LearnedPeriodGapFinder::Learned(std::vector<Gap>& found) {
  finder_.emplace(first_.UsualPeriod());
  // The blocks that joined up are one run to the finder, as they were one after the other; a block
  // after lost samples is a run of its own.
  const std::vector<TimeMark>& marks = first_.Marks();
  size_t from = 0;
  for (const size_t next : afterLost_) {
    finder_->Add(TimeLineView(std::span(marks.data() + from, next - from)), found);
    from = next;
  }
  finder_->Add(TimeLineView(std::span(marks.data() + from, marks.size() - from)), found);
  first_ = TimeLine();
  std::vector<size_t>().swap(afterLost_);
}

void LearnedPeriodGapFinder::Add(TimeLineView block, std::vector<Gap>& found) {
  if (block.Empty()) return;
  if (finder_) {
    finder_->Add(block, found);
    return;
  }
  const std::vector<TimeMark>& marks = first_.Marks();
  if (!marks.empty() && marks.back().sample != block.First()) afterLost_.push_back(marks.size());
  first_.AppendRun(block);
  firstSamples_ += block.Samples();
  if (firstSamples_ >= learnedSamples_) Learned(found);
}

void LearnedPeriodGapFinder::Finish(std::vector<Gap>& found) {
  if (!finder_) {
    if (first_.Marks().empty()) return;
    Learned(found);
  }
  finder_->Finish(found);
}
