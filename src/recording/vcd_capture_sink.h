#pragma once
// A streamed capture as a Value Change Dump, written while the capture still samples.
//
// The header names the time unit before the first change, but the times are only known as they
// are measured. So the dump waits for its first 65,536 samples (a tenth of a second at 2 us a
// read, a few milliseconds unpaced; 64 KiB, or up to the trigger sample when the pretrigger is
// longer, since the header names its time), measures their mean period and chooses the
// coarsest unit that keeps each of their stamps within 2.5 % of it: half the 5 % that a whole
// capture's unit keeps, so the rest may run up to twice as fast before a stamp strays further
// from its time. Then the header, the held samples, and everything after them as it comes.
// A capture that ends within those samples is known whole and is written exactly as WriteVcd
// writes it. What only the end can tell (the mean over the whole run, held-up blocks after the
// first samples, samples lost, an interrupt) follows the final stamp in one comment: a decoder
// reads the changes without stopping at it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sample_sink.h"
#include "core/wall_time.h"
#include "recording/vcd_stream.h"

class VcdCaptureSink : public SampleSink {
 public:
  static constexpr uint64_t kMeasuredSamples = 65536;
  // `write` takes the text as it is ready (about 256 KiB at a time) and returns 0 or an errno.
  using Writer = std::function<int(std::string_view)>;
  VcdCaptureSink(Writer write, const WallTime& date, uint64_t measuredSamples = kMeasuredSamples);

  int Begin(const SampleStreamStart& start) override;
  int Append(std::span<const uint8_t> samples, std::span<const TimeMark> marks) override;
  int Lost(uint64_t first, uint64_t count) override;
  int End(const SampleStreamEnd& end) override;

 private:
  struct HeldRun {
    size_t samples, sampleCount, marks, markCount;
  };
  int StartDump(bool whole);
  int Flush(size_t atLeast);
  void WatchForGaps(std::span<const TimeMark> marks);
  bool Measured() const;

  Writer write_;
  WallTime date_;
  uint64_t measuredSamples_;
  SampleStreamStart start_;
  // The first samples, held until the unit is chosen.
  std::vector<uint8_t> heldSamples_;
  std::vector<TimeMark> heldMarks_;
  std::vector<HeldRun> heldRuns_;
  uint64_t heldEnd_ = 0;
  std::optional<VcdChangeEncoder> changes_;
  std::string text_;
  // Noted for the closing comment.
  Duration usualPeriod_;
  Duration carried_;
  std::vector<std::string> gapNotes_, lostNotes_;
  uint64_t gaps_ = 0, lostSpans_ = 0, lost_ = 0;
};
