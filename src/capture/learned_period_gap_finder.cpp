/*
 * Holds back copies of a capture's first blocks until they span enough samples to give a usual
 * time per sample, then replays them through a finder made with that period and hands each later
 * block straight to it.
 */
#include "capture/learned_period_gap_finder.h"

void LearnedPeriodGapFinder::Learned(std::vector<Gap>& found) {
  TimeLine first;
  for (const std::vector<TimeMark>& block : firstBlocks_) first.AppendRun(TimeLineView(block));
  finder_.emplace(first.UsualPeriod());
  for (const std::vector<TimeMark>& block : firstBlocks_) finder_->Add(TimeLineView(block), found);
  std::vector<std::vector<TimeMark>>().swap(firstBlocks_);
}

void LearnedPeriodGapFinder::Add(TimeLineView block, std::vector<Gap>& found) {
  if (block.Empty()) return;
  if (finder_) {
    finder_->Add(block, found);
    return;
  }
  firstBlocks_.emplace_back(block.Marks().begin(), block.Marks().end());
  firstSamples_ += block.Samples();
  if (firstSamples_ >= learnedSamples_) Learned(found);
}

void LearnedPeriodGapFinder::Finish(std::vector<Gap>& found) {
  if (!finder_) {
    // Without a single block there is no period to learn, so an empty capture ends without gaps.
    if (firstBlocks_.empty()) return;
    Learned(found);
  }
  finder_->Finish(found);
}
