#pragma once
// A streamed capture as a recording (.log), loadable with LOAD: exactly 64,896 samples in the
// capture image at offsets 16 to 64,911, the note area blank as SAVE leaves it with an empty note
// (which, as in every recording, takes the place of the first 45 samples), the rest of the image
// zero as after start-up. A recording has room for no time and no trigger; they are not kept.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "capture/sample_sink.h"
#include "core/capture_layout.h"

class RecordingCaptureSink : public SampleSink {
 public:
  using Writer = std::function<Result<void>(std::string_view)>;
  explicit RecordingCaptureSink(Writer write);

  Result<void> Append(const SampleBlock& block) override;
  Result<void> Lost(uint64_t first, uint64_t count) override;
  // Writes the recording when it holds all its samples; else nothing (see Complete()).
  Result<void> End(const SampleStreamEnd& end) override;
  bool Complete() const { return filled_ == kSamples; }

  // The paragraph the window's start-up gives the capture buffer; the file names it, LOAD ignores it.
  static constexpr uint16_t kImageSegment = 0x1000;

 private:
  static constexpr uint64_t kSamples = kSampleCount;
  void Fill(uint64_t first, std::span<const uint8_t> samples);
  Writer write_;
  std::vector<uint8_t> image_;
  uint64_t filled_ = 0;
};
