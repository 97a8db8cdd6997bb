#include "acquisition/capture_selection.h"

#include <algorithm>
#include <cstring>
#include <span>

CaptureSelection::CaptureSelection(const CaptureLimits& limits, SampleSink& sink, std::string sourceName)
    : limits_(limits), sink_(sink), sourceName_(std::move(sourceName)),
      state_(limits.trigger ? State::Waiting : State::Writing) {}

std::optional<uint64_t> CaptureSelection::TriggerSample() const {
  if (!began_ || !trigger_) return std::nullopt;
  return *trigger_ - start_;
}

bool CaptureSelection::Check(int error) {
  if (error == 0) return true;
  error_ = error;
  state_ = State::Failed;
  return false;
}

// A copy of the chunk at the end of the held ones; the oldest go once the chunks before this one
// cover the pretrigger without them (the trigger may be this chunk's first sample). Copies reuse
// the memory of chunks let go before.
void CaptureSelection::Hold(const SampleChunk& chunk) {
  SampleChunk copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
  }
  copy.first = chunk.first;
  copy.count = chunk.count;
  copy.lostBefore = chunk.lostBefore;
  std::memcpy(copy.samples.data(), chunk.samples.data(), chunk.count);
  copy.marks.assign(chunk.marks.begin(), chunk.marks.end());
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

CaptureSelection::State CaptureSelection::Take(const SampleChunk& chunk) {
  if (chunk.count == 0 || chunk.marks.size() < 2) return state_;
  if (!seenFirst_) {
    seenFirst_ = true;
    firstTime_ = chunk.marks.front().time;
    previous_ = chunk.samples[0];  // the first sample has none before it: no edge there
  }
  switch (state_) {
    case State::Writing:
      if (!began_) Begin(chunk.first, std::nullopt, chunk, chunk);
      if (state_ == State::Writing) Emit(chunk);
      break;
    case State::Waiting: {
      Hold(chunk);
      // Armed once the pretrigger is full: the trigger sample is always number `pretrigger`.
      const uint64_t armed = std::max(chunk.first, std::min(limits_.pretrigger, chunk.End()));
      const size_t skip = static_cast<size_t>(armed - chunk.first);
      if (skip > 0 && skip < chunk.count) previous_ = chunk.samples[skip - 1];
      const auto found =
          limits_.trigger->FindIn(previous_, std::span(chunk.samples.data() + skip, chunk.count - skip));
      previous_ = chunk.samples[chunk.count - 1];
      if (found) {
        const uint64_t trigger = armed + *found;
        const uint64_t start = std::max(trigger - limits_.pretrigger, held_.front().first);
        Begin(start, trigger, HeldChunkWith(start), chunk);
        for (const SampleChunk& c : held_)
          if (state_ == State::Writing) Emit(c);
        while (!held_.empty()) {
          spare_.push_back(std::move(held_.front()));
          held_.pop_front();
        }
        heldSamples_ = 0;
      } else if (limits_.timeout && chunk.marks.back().time - firstTime_ >= *limits_.timeout) {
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
  originTime_ = lastTime_ = startChunk.TimeOf(start);
  durationFrom_ = trigger ? triggerChunk.TimeOf(*trigger) : originTime_;
  Check(sink_.Begin({sourceName_, TriggerSample()}));
}

// The part of the chunk inside the output, with marks at both ends of it (in a straight line
// between the chunk's own marks where they fall inside a block), numbered and timed from the
// output's first sample.
void CaptureSelection::Emit(const SampleChunk& chunk) {
  if (chunk.lostBefore != 0) {
    const uint64_t lostFrom = std::max(chunk.first - chunk.lostBefore, start_);
    const uint64_t lostTo = std::min(chunk.first, end_);
    if (lostTo > lostFrom) {
      lost_ += lostTo - lostFrom;
      if (!Check(sink_.Lost(lostFrom - start_, lostTo - lostFrom))) return;
      written_ = lostTo;
    }
  }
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
    slice_.clear();
    slice_.push_back({from - start_, chunk.TimeOf(from) - originTime_});
    for (const TimeMark& m : chunk.marks)
      if (m.sample > from && m.sample < to) slice_.push_back({m.sample - start_, m.time - originTime_});
    const Duration endTime = chunk.TimeOf(to);
    slice_.push_back({to - start_, endTime - originTime_});
    if (!Check(sink_.Append(std::span(chunk.samples.data() + (from - chunk.first), to - from), slice_))) return;
    written_ = to;
    lastTime_ = endTime;
  }
  if (reachedTime || written_ >= end_) {
    state_ = State::Complete;
    end_ = written_;
  }
}

int CaptureSelection::Finish(bool interrupted) {
  if (!began_ || state_ == State::Failed) return error_;
  SampleStreamEnd end;
  end.samples = written_ - start_;
  end.length = lastTime_ - originTime_;
  end.lostSamples = lost_;
  end.interrupted = interrupted;
  Check(sink_.End(end));
  return error_;
}
