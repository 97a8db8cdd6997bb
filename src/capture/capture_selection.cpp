#include "capture/capture_selection.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "capture/needed_marks.h"

CaptureSelection::CaptureSelection(const CaptureLimits& limits, SampleSink& sink, SampleStreamStart start,
                                   const TimeLine* wholeLine)
    : limits_(limits), sink_(sink), wholeLine_(wholeLine), streamStart_(std::move(start)), lines_(streamStart_.lines.Mask()),
      state_(limits.trigger ? State::Waiting : State::Writing) {
  // The marks of a chunk's part at most, taken here: taking a chunk then allocates nothing.
  slice_.reserve(size_t{kChunkSamples} + 1);
  // Without a trigger the output begins with sample 0: its count is its end from the start.
  if (!limits.trigger && limits.samples) end_ = *limits.samples;
}

std::optional<uint64_t> CaptureSelection::TriggerSample() const {
  if (!began_ || !trigger_) return std::nullopt;
  return *trigger_ - start_;
}

bool CaptureSelection::SinkAccepted(Result<void> written) {
  if (written.ok()) return true;
  failure_ = std::move(written);
  state_ = State::Failed;
  return false;
}

// A copy of the chunk at the end of the held ones; the oldest go once the chunks before this one
// cover the pretrigger without them (the trigger may be this chunk's first sample). Copies reuse
// the memory of chunks let go before.
void CaptureSelection::HoldForPretrigger(const SampleChunk& chunk) {
  SampleChunk copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
  }
  copy.first = chunk.first;
  copy.count = chunk.count;
  copy.lostBefore = chunk.lostBefore;
  std::memcpy(copy.samples.data(), chunk.samples.data(), chunk.count * sizeof(PortSample));
  // A slow source stamps every read: 4,096 marks a chunk, held for seconds, are not needed.
  copy.marks.clear();
  const PortSample before = previous_;
  AppendNeededMarks(
      chunk.Block().timeLine,
      [&](uint64_t n) {
        const size_t i = n - chunk.first;
        return ((chunk.samples[i] ^ (i == 0 ? before : chunk.samples[i - 1])) & lines_) != 0;
      },
      copy.marks);
  held_.push_back(std::move(copy));
  heldSamples_ += chunk.count;
  while (held_.size() > 1 && heldSamples_ - held_.front().count - chunk.count >= limits_.pretrigger) {
    heldSamples_ -= held_.front().count;
    spare_.push_back(std::move(held_.front()));
    held_.pop_front();
  }
}

const SampleChunk& CaptureSelection::HeldChunkWith(uint64_t sample) const {
  for (const SampleChunk& c : held_)
    if (sample < c.End()) return c;
  return held_.back();
}

CaptureSelection::State CaptureSelection::SelectFrom(const SampleChunk& chunk) {
  if (chunk.count == 0 || chunk.marks.size() < 2) return state_;
  if (!seenFirst_) {
    seenFirst_ = true;
    waitBegan_ = chunk.samplingBegan;
    previous_ = chunk.samples[0];  // the first sample has none before it: no edge there
  }
  switch (state_) {
    case State::Writing:
      if (!began_) Begin(chunk.first, std::nullopt, chunk, chunk);
      if (state_ == State::Writing) SendToSink(chunk);
      break;
    case State::Waiting: {
      // Without a pretrigger nothing from before the trigger is kept: the output begins in this
      // chunk, at the trigger.
      const bool holds = limits_.pretrigger > 0;
      if (holds) HoldForPretrigger(chunk);
      // Armed once the pretrigger is full: the trigger sample is always number `pretrigger`.
      const uint64_t armed = std::max(chunk.first, std::min(limits_.pretrigger, chunk.End()));
      const size_t skip = static_cast<size_t>(armed - chunk.first);
      if (skip > 0 && skip < chunk.count) previous_ = chunk.samples[skip - 1];
      const auto found =
          limits_.trigger->FindIn(previous_, std::span(chunk.samples.data() + skip, chunk.count - skip));
      previous_ = chunk.samples[chunk.count - 1];
      if (found && !holds) {
        const uint64_t trigger = chunk.first + *found;
        Begin(trigger, trigger, chunk, chunk);
        if (state_ == State::Writing) SendToSink(chunk);
      } else if (found) {
        const uint64_t trigger = armed + *found;
        const uint64_t start = std::max(trigger - limits_.pretrigger, held_.front().first);
        Begin(start, trigger, HeldChunkWith(start), chunk);
        for (const SampleChunk& c : held_)
          if (state_ == State::Writing) SendToSink(c);
        while (!held_.empty()) {
          spare_.push_back(std::move(held_.front()));
          held_.pop_front();
        }
        heldSamples_ = 0;
      } else if (limits_.timeout &&
                 chunk.Block().timeLine.TimeOf(chunk.End() - 1) - waitBegan_ >= *limits_.timeout) {
        // Counted from the sampling's start to the last reading itself (not to the run's end mark,
        // which lies a reading ahead): at a slow pace a wait ends when its time is up, not a read later.
        state_ = State::TimedOut;
      }
      break;
    }
    default:
      break;
  }
  return state_;
}

void CaptureSelection::Begin(uint64_t start, std::optional<uint64_t> trigger, const SampleChunk& startChunk,
                             const SampleChunk& triggerChunk) {
  began_ = true;
  state_ = State::Writing;
  start_ = written_ = start;
  trigger_ = trigger;
  if (limits_.samples) end_ = start + *limits_.samples;
  originTime_ = lastTime_ = startChunk.Block().timeLine.TimeOf(start);
  durationFrom_ = trigger ? triggerChunk.Block().timeLine.TimeOf(*trigger) : originTime_;
  SinkAccepted(sink_.Begin(streamStart_));
}

// The part of the chunk inside the output, with marks at both ends of it, numbered and timed from
// the output's first sample; the trigger's marker before the part that holds it.
void CaptureSelection::SendToSink(const SampleChunk& chunk) {
  if (chunk.lostBefore != 0) {
    const uint64_t lostFrom = std::max(chunk.first - chunk.lostBefore, start_);
    const uint64_t lostTo = std::min(chunk.first, end_);
    if (lostTo > lostFrom) {
      lost_ += lostTo - lostFrom;
      if (!SinkAccepted(sink_.Lost(lostFrom - start_, lostTo - lostFrom))) return;
      written_ = lostTo;
    }
  }
  const TimeLineView timeLine = chunk.Block().timeLine;
  const uint64_t from = std::max(chunk.first, start_);
  uint64_t to = std::min(chunk.End(), end_);
  bool reachedTime = false;
  if (limits_.duration) {
    for (const TimeMark& m : chunk.marks) {
      if (m.sample > from && m.sample <= to && m.time - durationFrom_ >= *limits_.duration) {
        to = m.sample;
        reachedTime = true;
        break;
      }
    }
  }
  if (to > from) {
    if (trigger_ && !triggerSent_ && *trigger_ < to) {
      triggerSent_ = true;
      if (!SinkAccepted(sink_.Trigger(*trigger_ - start_))) return;
    }
    slice_.clear();
    timeLine.AppendSlice(from, to, start_, originTime_, slice_);
    const SampleBlock block{std::span(chunk.samples.data() + (from - chunk.first), to - from), TimeLineView(slice_)};
    if (!wholeLine_) gapFinder_.Add(block.timeLine, found_);
    if (!SendGaps() || !SinkAccepted(sink_.Append(block))) return;
    written_ = to;
    lastTime_ = slice_.back().time + originTime_;
  }
  if (reachedTime || written_ >= end_) {
    state_ = State::Complete;
    end_ = written_;
  }
}

void CaptureSelection::LostAtEnd(uint64_t count) {
  if (!began_ || state_ != State::Writing) return;
  const uint64_t lostTo = std::min(written_ + count, end_);
  if (lostTo <= written_) return;
  lost_ += lostTo - written_;
  if (!SinkAccepted(sink_.Lost(written_ - start_, lostTo - written_))) return;
  written_ = lostTo;
  if (written_ >= end_) state_ = State::Complete;
}

bool CaptureSelection::SendGaps() {
  for (const Gap& gap : found_) {
    ++gapCount_;
    longestGap_ = std::max(longestGap_, gap.length);
    if (!SinkAccepted(sink_.Gap(gap))) return false;
  }
  found_.clear();
  return true;
}

Result<void> CaptureSelection::Finish(bool interrupted, const Result<void>& portReading) {
  if (!began_ || state_ == State::Failed) return failure_;
  if (wholeLine_) {
    found_ = wholeLine_->Gaps();
  } else {
    gapFinder_.Finish(found_);
  }
  if (!SendGaps()) return failure_;
  SampleStreamEnd end;
  end.samples = written_ - start_;
  end.length = lastTime_ - originTime_;
  end.lostSamples = lost_;
  end.interrupted = interrupted;
  end.portReading = portReading;
  SinkAccepted(sink_.End(end));
  return failure_;
}
