#include "capture/sampling_drive.h"

#include <algorithm>

namespace {

using State = CaptureSelection::State;

bool Finished(State s) { return s == State::Complete || s == State::TimedOut || s == State::Failed; }

class Drive {
 public:
  Drive(PortSource& source, Clock& clock, CaptureSelection& selection, StepRunner& runner,
        const SamplingDriveSettings& settings, const SamplingDriveHooks& hooks)
      : clock_(clock),
        selection_(selection),
        runner_(runner),
        settings_(settings),
        hooks_(hooks),
        sampler_(source, clock, settings.registers, settings.countdownSteps),
        limit_(selection.SampleLimit()) {
    // Made here, on the caller's thread: the steps allocate nothing of their own.
    if (settings.ringChunks != 0) {
      ring_ = std::make_unique<SpscRing<SampleChunk>>(settings.ringChunks);
      spare_ = std::make_unique<SampleChunk>();
    } else {
      chunk_ = std::make_unique<SampleChunk>();
      chunk_->marks.reserve(size_t{kChunkSamples} + 1);
    }
  }

  SamplingOutcome Run();

 private:
  // On the threads that read the port.
  bool Step();
  bool StepIntoRing();
  bool StepIntoSelection();
  void PublishSampler();
  // Where the selection runs: the step (no ring) or the caller's thread.
  State Select(const SampleChunk& chunk);
  // On the caller's thread.
  void Drain(size_t most);
  void Aside();
  bool AStretchOfTheWaitEnded() const;
  SamplingOutcome Conclude();
  SamplingProgress Progress() const {
    return {waiting_.load(std::memory_order_relaxed), taken_.load(std::memory_order_relaxed),
            written_.load(std::memory_order_relaxed),
            Duration::Picoseconds(elapsedPs_.load(std::memory_order_relaxed))};
  }

  Clock& clock_;
  CaptureSelection& selection_;
  StepRunner& runner_;
  const SamplingDriveSettings& settings_;
  const SamplingDriveHooks& hooks_;
  Sampler sampler_;
  std::unique_ptr<SpscRing<SampleChunk>> ring_;
  std::unique_ptr<SampleChunk> spare_;  // a full ring's: read into and dropped
  std::unique_ptr<SampleChunk> chunk_;  // without a ring: each step's
  uint64_t droppedRun_ = 0;             // reads dropped since the last chunk published
  bool stopAsked_ = false;              // by stopAsked (in a step) or betweenStretches
  bool began_ = false;                  // told to `began`
  Result<void> asideResult_;

  // Set where the selection runs, or by the aside: the number to stop before, and a stop.
  std::atomic<uint64_t> limit_;
  std::atomic<bool> stop_{false};
  // Published for the aside's progress.
  std::atomic<uint64_t> taken_{0}, written_{0}, lost_{0};
  std::atomic<int64_t> elapsedPs_{0};
  std::atomic<bool> waiting_{false};
};

bool Drive::Step() {
  if (stop_.load(std::memory_order_relaxed)) return false;
  if (hooks_.stopAsked && hooks_.stopAsked()) {
    stopAsked_ = true;
    return false;
  }
  const uint64_t limit = limit_.load(std::memory_order_relaxed);
  if (sampler_.Taken() >= limit) return false;
  return ring_ ? StepIntoRing() : StepIntoSelection();
}

void Drive::PublishSampler() {
  taken_.store(sampler_.Taken(), std::memory_order_relaxed);
  elapsedPs_.store(sampler_.Elapsed().Picoseconds(), std::memory_order_relaxed);
}

bool Drive::StepIntoRing() {
  const uint64_t left = limit_.load(std::memory_order_relaxed) - sampler_.Taken();
  const auto want = static_cast<uint32_t>(std::min<uint64_t>(kChunkSamples, left));
  SampleChunk* slot = ring_->WriteSlot();
  SampleChunk& chunk = slot ? *slot : *spare_;
  const uint32_t got = sampler_.Step(chunk, want, runner_.StepDeadlineNs());
  if (slot) {
    // A step without a reading (a slow source's, ended at its deadline) publishes nothing: the
    // slot is taken again by the next step, and the drops before it stay counted for that one.
    if (got != 0) {
      chunk.lostBefore = droppedRun_;
      droppedRun_ = 0;
      ring_->Publish();
    }
  } else {
    droppedRun_ += got;
    lost_.store(lost_.load(std::memory_order_relaxed) + got, std::memory_order_relaxed);
  }
  PublishSampler();
  return !sampler_.Failed();
}

// A stretch of reads while the trigger is awaited (it ends at its time or at the runner's
// deadline), one chunk once the output is written.
bool Drive::StepIntoSelection() {
  const uint64_t stretchEnd = std::min(clock_.NowNs() + Sampler::kStepNs, runner_.StepDeadlineNs());
  State state;
  do {
    const uint64_t want = std::min<uint64_t>(kChunkSamples, selection_.SampleLimit() - sampler_.Taken());
    sampler_.Step(*chunk_, static_cast<uint32_t>(want), stretchEnd);
    state = Select(*chunk_);
  } while (state == State::Waiting && !sampler_.Failed() && clock_.NowNs() < stretchEnd);
  PublishSampler();
  // Waiting in stretches, the run ends after one without the trigger, to serve the caller.
  if (state == State::Waiting) return !hooks_.betweenStretches && !sampler_.Failed();
  return state == State::Writing && !sampler_.Failed();
}

State Drive::Select(const SampleChunk& chunk) {
  const State state = selection_.SelectFrom(chunk);
  if (!began_ && selection_.Began()) {
    began_ = true;
    if (hooks_.began) hooks_.began();
  }
  limit_.store(selection_.SampleLimit(), std::memory_order_relaxed);
  if (Finished(state)) stop_.store(true, std::memory_order_relaxed);
  waiting_.store(state == State::Waiting, std::memory_order_relaxed);
  written_.store(selection_.Written(), std::memory_order_relaxed);
  return state;
}

void Drive::Drain(size_t most) {
  for (size_t n = 0; n < most; ++n) {
    const SampleChunk* chunk = ring_->ReadSlot();
    if (!chunk) return;
    Select(*chunk);
    ring_->Release();
  }
}

void Drive::Aside() {
  // At most a ring's worth, so that a selection slower than the reads still lets the rest run.
  if (ring_) Drain(ring_->Capacity());
  if (!hooks_.aside || !asideResult_.ok()) return;
  asideResult_ = hooks_.aside(Progress());
  if (!asideResult_.ok()) stop_.store(true, std::memory_order_relaxed);
}

bool Drive::AStretchOfTheWaitEnded() const {
  return hooks_.betweenStretches && !ring_ && selection_.Current() == State::Waiting && !sampler_.Failed() &&
         !stopAsked_ && !stop_.load(std::memory_order_relaxed);
}

SamplingOutcome Drive::Run() {
  const std::function<bool()> step = [this] { return Step(); };
  const std::function<void()> aside = [this] { Aside(); };
  for (;;) {
    runner_.RunAlongside(step, settings_.asideEveryNs, aside);
    if (!AStretchOfTheWaitEnded()) break;
    if (!hooks_.betweenStretches()) {
      stopAsked_ = true;
      break;
    }
  }
  // Everything the steps published before they ended, and what they dropped after it.
  if (ring_) {
    Drain(ring_->Capacity() + 1);
    if (droppedRun_ != 0) selection_.LostAtEnd(droppedRun_);
  }
  return Conclude();
}

SamplingOutcome Drive::Conclude() {
  // The steps may have read on past the last sample the output wanted: a read that failed there
  // takes nothing from a complete output.
  const bool complete = selection_.Current() == State::Complete;
  const Result<void> portReading = complete ? Result<void>() : sampler_.PortReading();
  const bool stopped = stopAsked_ || (hooks_.stopAsked && hooks_.stopAsked());
  const bool interrupted = stopped && !complete && portReading.ok();
  Result<void> writing = selection_.Finish(interrupted, portReading);
  if (writing.ok()) writing = asideResult_;

  SamplingOutcome outcome;
  outcome.began = selection_.Began();
  outcome.samples = selection_.Written();
  outcome.length = selection_.Length();
  outcome.triggerSample = selection_.TriggerSample();
  outcome.taken = sampler_.Taken();
  outcome.sampling = sampler_.Elapsed();
  outcome.lostInOutput = selection_.LostInOutput();
  outcome.lostInAll = lost_.load();
  outcome.portReading = portReading;
  outcome.gaps = selection_.GapCount();
  outcome.longestGap = selection_.LongestGap();
  using Ending = SamplingOutcome::Ending;
  if (!writing.ok()) {
    outcome.ending = Ending::WriteFailed;
    outcome.writing = writing;
  } else if (selection_.Current() == State::TimedOut) {
    outcome.ending = Ending::TimedOut;
  } else if (!portReading.ok()) {
    outcome.ending = Ending::PortFailed;
  } else if (interrupted) {
    outcome.ending = Ending::Interrupted;
  }
  return outcome;
}

}  // namespace

SamplingOutcome DriveSampling(PortSource& source, Clock& clock, CaptureSelection& selection, StepRunner& runner,
                              const SamplingDriveSettings& settings, const SamplingDriveHooks& hooks) {
  return Drive(source, clock, selection, runner, settings, hooks).Run();
}
