#pragma once
// The writing side of a streamed capture: it takes the sampler's chunks in order and decides what
// of them goes out. Without a trigger the output begins with the first sample; with one it waits,
// holding the last `pretrigger` samples (whole chunks; of their marks only those the output needs:
// the blocks' ends, the changes, the held-up reads) while it searches, and begins that many
// samples before the first one that meets the condition. The search begins once that many are
// held, so the trigger is always sample number `pretrigger` of the output; the sink gets it as a
// marker before the block that holds it, and every gap as one as soon as it is judged
// (capture/learned_period_gap_finder.h). The output ends after the given number of samples, or
// at the first clock mark the given time after the trigger sample (the first sample without a
// trigger), or when the sampler stops. Sample numbers and times in the output count from its
// first sample.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "capture/learned_period_gap_finder.h"
#include "capture/sample_chunk.h"
#include "capture/sample_sink.h"
#include "capture/trigger_condition.h"

struct CaptureLimits {
  std::optional<uint64_t> samples;       // in all, the pretrigger ones included
  std::optional<Duration> duration;      // from the trigger sample (or the first) on
  std::optional<TriggerCondition> trigger;
  uint64_t pretrigger = 0;               // samples kept from before the trigger
  std::optional<Duration> timeout;       // the longest wait for the trigger
};

class CaptureSelection {
 public:
  enum class State { Waiting, Writing, Complete, TimedOut, Failed };

  // `wholeLine`: the whole output's time line where the sink keeps one (a capture it holds whole,
  // filled from Begin on); the output's gaps are then judged over the whole of it at the end, as a
  // whole capture's time line judges them (TimeLine::Gaps), instead of its marks being kept twice.
  CaptureSelection(const CaptureLimits& limits, SampleSink& sink, SampleStreamStart start,
                   const TimeLine* wholeLine = nullptr);

  // The next chunk of the sampler; chunks come in order, each `first` the previous End() plus
  // its lostBefore. Returns the state after it; chunks after the end are ignored.
  State SelectFrom(const SampleChunk& chunk);
  // Reads dropped after the last chunk, which no chunk follows to tell them (the sampling ended
  // with the ring full): lost in the output, as far as it reaches.
  void LostAtEnd(uint64_t count);
  State Current() const { return state_; }
  bool Began() const { return began_; }
  // The sampler's number after the last sample wanted, once known (else the largest number);
  // without a trigger, a count's from the start.
  uint64_t SampleLimit() const { return end_; }
  // Ends the output, if it began, with the sink's End. Returns the failure of a write, if one failed.
  Result<void> Finish(bool interrupted, const Result<void>& portReading);

  uint64_t Written() const { return began_ ? written_ - start_ : 0; }
  Duration Length() const { return began_ ? lastTime_ - originTime_ : Duration(); }
  std::optional<uint64_t> TriggerSample() const;
  uint64_t LostInOutput() const { return lost_; }
  // The held-up stretches of the output, told to the sink as they are found.
  uint64_t GapCount() const { return gapCount_; }
  Duration LongestGap() const { return longestGap_; }

 private:
  void HoldForPretrigger(const SampleChunk& chunk);
  const SampleChunk& HeldChunkWith(uint64_t sample) const;
  void Begin(uint64_t start, std::optional<uint64_t> trigger, const SampleChunk& startChunk,
             const SampleChunk& triggerChunk);
  void SendToSink(const SampleChunk& chunk);
  bool SendGaps();
  bool SinkAccepted(Result<void> written);

  CaptureLimits limits_;
  SampleSink& sink_;
  const TimeLine* wholeLine_;
  SampleStreamStart streamStart_;
  PortSample lines_;          // the bits of a sample that the output shows
  State state_;
  bool began_ = false;
  bool seenFirst_ = false;
  bool triggerSent_ = false;
  PortSample previous_ = 0;
  std::deque<SampleChunk> held_;
  std::vector<SampleChunk> spare_;
  uint64_t heldSamples_ = 0;
  uint64_t start_ = 0, end_ = UINT64_MAX, written_ = 0;
  std::optional<uint64_t> trigger_;
  Duration originTime_, durationFrom_, lastTime_;
  uint64_t lost_ = 0;
  Duration waitBegan_;        // the sampling's start, where the timeout counts from
  Result<void> failure_;
  std::vector<TimeMark> slice_;
  LearnedPeriodGapFinder gapFinder_;
  std::vector<Gap> found_;
  uint64_t gapCount_ = 0;
  Duration longestGap_;
};
