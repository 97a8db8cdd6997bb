#pragma once
// The window's capture as a sink: the status register of each sample goes into the capture image
// in the emulated memory, one byte a sample in reading order and unmasked, as the screen, SAVE and
// F12 read it, and the reads' time line is kept beside it. The samples gather apart and go into the
// image at the end, all 64,896 at once: until then the image holds what it held (the screen may be
// drawn from it while a long capture runs), and a capture that ends early (the port failed, or it
// was left) never reaches it. The image is one whole capture or recording, never a part of one and
// never the fill of failed reads.
#include <cstdint>
#include <vector>

#include "core/sample_sink.h"
#include "core/time_line.h"

class CaptureImageSink : public SampleSink {
 public:
  // `image`: where sample 0 goes (image offset 16); `count` samples make the capture.
  CaptureImageSink(uint8_t* image, uint32_t count) : image_(image), count_(count) {}

  Outcome Begin(const SampleStreamStart& start) override;
  Outcome Append(const SampleBlock& block) override;
  // The capture begins just after the trigger's edge: the trigger is its first sample, noted by
  // the command that waited for it.
  Outcome Trigger(uint64_t) override { return std::nullopt; }
  Outcome Lost(uint64_t, uint64_t) override { return std::nullopt; }
  // The window finds its capture's gaps in the whole time line.
  Outcome Gap(const ::Gap&) override { return std::nullopt; }
  Outcome End(const SampleStreamEnd& end) override;

  // After End: whether all samples came (and went into the image), and their time line.
  bool Complete() const { return complete_; }
  TimeLine TakeTimeLine() { return std::move(timeLine_); }

 private:
  uint8_t* image_;
  uint32_t count_;
  std::vector<uint8_t> staged_;
  TimeLine timeLine_;
  uint64_t filled_ = 0;
  bool complete_ = false;
};
