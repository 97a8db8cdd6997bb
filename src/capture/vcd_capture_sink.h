#pragma once
// A capture as a Value Change Dump, written while the capture still samples.
//
// The header names the time unit before the first change, but the times are only known as they
// are measured. So the dump holds its first 65,536 samples (a tenth of a second at 1.37 us a read,
// a few milliseconds unpaced), measures their mean period and chooses the coarsest unit that
// keeps each of their stamps within 2.5 % of it: half the 5 % that a whole capture's unit keeps,
// so the rest may run up to twice as fast before a stamp strays further from its time. Then the
// header, the held samples, and everything after them as it comes. A capture that ends within
// those samples is known whole and is written exactly as a whole capture's dump. The trigger and
// the gaps told while the samples are held go into the header; what only the end can tell (the
// mean over the whole run, later gaps and a later trigger, samples lost, an interrupt, a port that
// failed) follows the final stamp in one comment: a decoder reads the changes without stopping at it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/buffered_text.h"
#include "capture/held_start.h"
#include "capture/output_format.h"
#include "capture/sample_sink.h"
#include "core/wall_time.h"
#include "capture/vcd_stream.h"

class VcdCaptureSink : public SampleSink {
 public:
  static constexpr uint64_t kMeasuredSamples = 65536;
  // `write` takes the text as it is ready (a BufferedText piece at a time) and returns its failure,
  // if any.
  using Writer = BufferedText::Writer;
  // `unitPs`: the time unit asked for, to which the times are rounded; none: the exact one.
  VcdCaptureSink(Writer write, const WallTime& date, uint64_t measuredSamples = kMeasuredSamples,
                 std::optional<int64_t> unitPs = std::nullopt);

  Result<void> Begin(const SampleStreamStart& start) override;
  Result<void> Append(const SampleBlock& block) override;
  Result<void> Trigger(uint64_t sample) override;
  Result<void> Gap(const ::Gap& gap) override;
  Result<void> Lost(uint64_t first, uint64_t count) override;
  Result<void> End(const SampleStreamEnd& end) override;

 private:
  Result<void> StartDump(bool whole);
  void Note(std::vector<std::string>& notes, uint64_t& count, std::string text);

  BufferedText out_;
  WallTime date_;
  std::optional<int64_t> unitPs_;
  SampleStreamStart start_;
  HeldStart held_;  // until the unit is chosen
  std::optional<uint64_t> trigger_, laterTrigger_;
  std::vector<::Gap> headerGaps_;
  std::optional<VcdChangeEncoder> changes_;
  // Noted for the closing comment.
  std::vector<std::string> gapNotes_, lostNotes_, laterNotes_;
  uint64_t gaps_ = 0, lostSpans_ = 0, lost_ = 0;
};
