#pragma once
// The window's capture as a sink: the status register of each sample goes into the capture image
// in the emulated memory, one byte a sample in reading order and unmasked, as the screen, SAVE and
// F12 read it, and the reads' time line is kept beside it, with the trigger and the gaps the
// selection marks in it. The samples gather apart and go into the image at the end, all 64,896 at
// once: until then the image holds what it held (the screen may be drawn from it while a long
// capture runs), and a capture that ends early (the port failed, or it was left) or lacks samples
// that were taken but lost never reaches it. The image is one whole capture or recording, never a
// part of one and never the fill of failed reads.
//
// Everything it keeps is allocated when it is made, on the caller's thread: the threads that read
// the port hand it the samples and must never allocate or fault in a page.
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/sample_sink.h"
#include "core/time_line.h"

class CaptureImageSink : public SampleSink {
 public:
  // `image`: where sample 0 goes (image offset 16); `count` samples make the capture.
  CaptureImageSink(uint8_t* image, uint32_t count);

  Result<void> Append(const SampleBlock& block) override;
  Result<void> Trigger(uint64_t sample) override;
  Result<void> Gap(const ::Gap& gap) override;
  Result<void> Lost(uint64_t first, uint64_t count) override;
  Result<void> End(const SampleStreamEnd& end) override;
  // The capture is held whole: its time line for the selection, which judges the gaps over it.
  const TimeLine& WholeTimeLine() const { return timeLine_; }

  // After End: whether all samples came (and went into the image), and what was marked in them.
  bool Complete() const { return complete_; }
  std::optional<uint64_t> TriggerSample() const { return trigger_; }
  TimeLine TakeTimeLine() { return std::move(timeLine_); }
  std::vector<::Gap> TakeGaps() { return std::move(gaps_); }

 private:
  uint8_t* image_;
  uint32_t count_;
  std::vector<uint8_t> staged_;
  TimeLine timeLine_{{}, true};
  std::optional<uint64_t> trigger_;
  std::vector<::Gap> gaps_;
  uint64_t filled_ = 0, lost_ = 0;
  bool complete_ = false;
};
