#include "acquisition/capture_image_sink.h"

#include <algorithm>

Outcome CaptureImageSink::Begin(const SampleStreamStart&) {
  previous_.assign(samples_, samples_ + count_);
  timeLine_ = TimeLine({}, true);
  // A mark a sample at most, and the end: taken here, on the caller's thread, so that the threads
  // that read the port never allocate (nor leave a heap of their own behind).
  timeLine_.Reserve(size_t{count_} + 1);
  filled_ = 0;
  complete_ = false;
  return std::nullopt;
}

Outcome CaptureImageSink::Append(const SampleBlock& block) {
  if (block.samples.empty() || block.First() >= count_) return std::nullopt;
  const size_t n = std::min<size_t>(block.samples.size(), count_ - block.First());
  uint8_t* to = samples_ + block.First();
  for (size_t k = 0; k < n; ++k) to[k] = StatusByte(block.samples[k]);
  timeLine_.AppendRun(block.timeLine);
  filled_ = block.First() + n;
  return std::nullopt;
}

Outcome CaptureImageSink::End(const SampleStreamEnd& end) {
  complete_ = filled_ == count_ && !end.fault;
  if (!complete_) {
    std::copy(previous_.begin(), previous_.end(), samples_);
    timeLine_ = TimeLine();
  }
  return std::nullopt;
}
