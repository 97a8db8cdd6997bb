#include "capture/capture_image_sink.h"

#include <algorithm>
#include <cstring>

namespace {
// Gaps judged while the samples come (a capture longer than the gap finder's first samples): room
// for this many before the list grows.
constexpr size_t kGapsKept = 16;
}  // namespace

CaptureImageSink::CaptureImageSink(uint8_t* image, uint32_t count)
    : image_(image), count_(count), staged_(count, 0) {
  // A mark a sample at most, and the end.
  timeLine_.Reserve(size_t{count} + 1);
  gaps_.reserve(kGapsKept);
}

Result<void> CaptureImageSink::Append(const SampleBlock& block) {
  if (block.samples.empty() || block.First() >= count_) return {};
  const size_t n = std::min<size_t>(block.samples.size(), count_ - block.First());
  uint8_t* to = staged_.data() + block.First();
  for (size_t k = 0; k < n; ++k) to[k] = StatusByte(block.samples[k]);
  timeLine_.AppendRun(block.timeLine);
  filled_ = block.First() + n;
  return {};
}

Result<void> CaptureImageSink::Trigger(uint64_t sample) {
  trigger_ = sample;
  return {};
}

Result<void> CaptureImageSink::Gap(const ::Gap& gap) {
  gaps_.push_back(gap);
  return {};
}

// Samples that were read but never came hold no value the image could show.
Result<void> CaptureImageSink::Lost(uint64_t first, uint64_t count) {
  const uint64_t end = std::min<uint64_t>(first + count, count_);
  if (end > first) {
    lost_ += end - first;
    filled_ = end;
  }
  return {};
}

Result<void> CaptureImageSink::End(const SampleStreamEnd& end) {
  complete_ = filled_ == count_ && lost_ == 0 && end.portReading.ok();
  if (complete_) {
    std::memcpy(image_, staged_.data(), count_);
  } else {
    timeLine_ = TimeLine();
    trigger_.reset();
    gaps_.clear();
  }
  return {};
}
