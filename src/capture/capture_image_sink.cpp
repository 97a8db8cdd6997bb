#include "capture/capture_image_sink.h"

#include <algorithm>
#include <cstring>

Outcome CaptureImageSink::Begin(const SampleStreamStart&) {
  // Both filled here, on the caller's thread, so that the threads that read the port never
  // allocate or fault in a page (nor leave a heap of their own behind): the samples, and a mark a
  // sample at most and the end.
  staged_.assign(count_, 0);
  timeLine_ = TimeLine({}, true);
  timeLine_.Reserve(size_t{count_} + 1);
  filled_ = 0;
  complete_ = false;
  return std::nullopt;
}

Outcome CaptureImageSink::Append(const SampleBlock& block) {
  if (block.samples.empty() || block.First() >= count_) return std::nullopt;
  const size_t n = std::min<size_t>(block.samples.size(), count_ - block.First());
  uint8_t* to = staged_.data() + block.First();
  for (size_t k = 0; k < n; ++k) to[k] = StatusByte(block.samples[k]);
  timeLine_.AppendRun(block.timeLine);
  filled_ = block.First() + n;
  return std::nullopt;
}

Outcome CaptureImageSink::End(const SampleStreamEnd& end) {
  complete_ = filled_ == count_ && !end.fault;
  if (complete_) {
    std::memcpy(image_, staged_.data(), count_);
  } else {
    timeLine_ = TimeLine();
  }
  return std::nullopt;
}
