#pragma once
// The first blocks of a stream, copied and held until enough of them are in to measure their
// spacing: a dump's time unit and a session's sample rate are chosen from them before the first
// of them is written. Only the first samples are ever held.
#include <cstdint>
#include <vector>

#include "core/failure.h"
#include "core/sample_block.h"
#include "core/time_line.h"

class HeldStart {
 public:
  explicit HeldStart(uint64_t samples) : samples_(samples) {}

  // Holds a copy of `block`; true once the held samples reach the number asked for.
  bool Hold(const SampleBlock& block) {
    blocks_.push_back({{block.samples.begin(), block.samples.end()},
                       {block.timeLine.Marks().begin(), block.timeLine.Marks().end()}});
    return block.End() >= samples_;
  }
  bool Empty() const { return blocks_.empty(); }
  // The held blocks' runs appended to `line`.
  void AppendTo(TimeLine& line) const {
    for (const Held& block : blocks_) line.AppendRun(TimeLineView(block.marks));
  }
  // Hands the held blocks to `send` in their order and holds nothing any more.
  template <class Send>
  Result<void> Release(Send send) {
    std::vector<Held> blocks;
    blocks.swap(blocks_);
    for (const Held& block : blocks) {
      LPT_TRY(send(SampleBlock{block.samples, TimeLineView(block.marks)}));
    }
    return {};
  }

 private:
  struct Held {
    std::vector<PortSample> samples;
    std::vector<TimeMark> marks;
  };
  uint64_t samples_;
  std::vector<Held> blocks_;
};
