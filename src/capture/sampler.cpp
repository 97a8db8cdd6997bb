#include "capture/sampler.h"

#include <algorithm>

uint32_t Sampler::Step(SampleChunk& chunk, uint32_t want, uint64_t endByNs) {
  chunk.marks.clear();
  chunk.first = taken_;
  chunk.count = 0;
  if (want == 0 || !portReading_.ok()) return 0;
  if (!firstCallNs_) firstCallNs_ = clock_.NowNs();
  // Only where the caller did not make room already (a stream's ring slot, once).
  if (source_.StampsEveryRead()) chunk.marks.reserve(static_cast<size_t>(want) + 1);
  SampleRequest request;
  request.dst = chunk.samples.data();
  request.count = want;
  request.countdownSteps = countdownSteps_;
  request.registers = registers_;
  request.clock = &clock_;
  request.origin = &origin_;
  request.firstSample = taken_;
  request.previousStamp = previousStamp_;
  // A fast source's run of a chunk is short by itself; a slow one's ends at the step's time.
  request.deadlineNs = source_.StampsEveryRead() ? std::min(clock_.NowNs() + kStepNs, endByNs) : endByNs;
  request.marks = &chunk.marks;
  // The first reads of a capture.
  request.warmUp = !origin_.has_value();
  SampleRun run = source_.Sample(request);
  const uint32_t got = run.taken;
  chunk.count = got;
  taken_ += got;
  if (!chunk.marks.empty()) elapsed_ = chunk.marks.back().time;
  // Before the origin by the first reads' warm-up (a whole reading at a slow pace).
  if (origin_) chunk.samplingBegan = Duration::Nanoseconds(static_cast<int64_t>(*firstCallNs_ - *origin_));
  // Before the end mark, the last reading's own (a source that stamps every reading).
  if (got != 0 && source_.StampsEveryRead()) previousStamp_ = chunk.marks[chunk.marks.size() - 2].time;
  // A run ends early at its deadline, or at a failed read, which it then names.
  portReading_ = std::move(run.reading);
  return got;
}
