#pragma once
// The window's capture as a sink: the status register of each sample goes into the capture image
// in the emulated memory, one byte a sample in reading order and unmasked, as the screen, SAVE and
// F12 read it, and the reads' time line is kept beside it. A capture that ends early (the port
// failed) puts back the samples the image held before: a capture made of the fill of failed reads
// is never shown as if it were real.
#include <cstdint>
#include <vector>

#include "core/sample_sink.h"
#include "core/time_line.h"

class CaptureImageSink : public SampleSink {
 public:
  // `samples`: where sample 0 goes (image offset 16); `count` samples make the capture.
  CaptureImageSink(uint8_t* samples, uint32_t count) : samples_(samples), count_(count) {}

  Outcome Begin(const SampleStreamStart& start) override;
  Outcome Append(const SampleBlock& block) override;
  // The capture begins just after the trigger's edge: the trigger is its first sample, noted by
  // the command that waited for it.
  Outcome Trigger(uint64_t) override { return std::nullopt; }
  Outcome Lost(uint64_t, uint64_t) override { return std::nullopt; }
  // The window finds its capture's gaps in the whole time line.
  Outcome Gap(const ::Gap&) override { return std::nullopt; }
  Outcome End(const SampleStreamEnd& end) override;

  // After End: whether all samples came, and their time line (the clock's).
  bool Complete() const { return complete_; }
  TimeLine TakeTimeLine() { return std::move(timeLine_); }

 private:
  uint8_t* samples_;
  uint32_t count_;
  std::vector<uint8_t> previous_;
  TimeLine timeLine_;
  uint64_t filled_ = 0;
  bool complete_ = false;
};
