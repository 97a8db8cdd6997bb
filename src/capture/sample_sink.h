#pragma once
// Where the samples of a capture go: they arrive block by block, in order, each block with the time
// line of its reads, while the capture still samples, as a feed of logic packets does. The trigger is
// a marker at a sample of that feed. The output's first sample is number 0. The formats' sinks take
// them (a dump, a recording, a table, a sigrok session: capture/*_sink), the window's capture image
// (capture/capture_image_sink, fed by acquisition/); what feeds them knows only this interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/line_selection.h"
#include "core/sample_block.h"
#include "core/time_line.h"

// What the outputs that show the held-up stretches beside the lines (a dump's wire, a session's
// channel) call them: 1 from the read before such a stretch to the read after it. No line of the
// port has this name.
inline constexpr std::string_view kGapWireName = "luecke";

struct SampleStreamStart {
  std::string sourceName;  // as the banner names it (UTF-8)
  LineSelection lines = LineSelection::Screen();
  bool measured = true;    // the times are the clock's; false: a period as given (a recording)
};

struct SampleStreamEnd {
  uint64_t samples = 0;       // numbers 0..samples-1, lost ones included
  Duration length;            // from the first sample to the end of the last
  uint64_t lostSamples = 0;   // taken from the port but dropped: the writer could not keep up
  bool interrupted = false;   // ended early by the user
  Result<void> portReading;  // failed: the port stopped reading, the samples end at the last good read
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Each returns the failure of a write, if one failed; after a failure no further call comes. A
  // sink that writes nothing for a call keeps the default, which succeeds.
  virtual Result<void> Begin(const SampleStreamStart& start) {
    (void)start;
    return {};
  }
  // The next block; its first sample follows the previous block's last (or a Lost span).
  virtual Result<void> Append(const SampleBlock& block) = 0;
  // The trigger condition was met at `sample`; comes before the block that holds it.
  virtual Result<void> Trigger(uint64_t sample) {
    (void)sample;
    return {};
  }
  // A held-up stretch (the rule of IsGap), told once judged: during the capture or before End.
  virtual Result<void> Gap(const ::Gap& gap) {
    (void)gap;
    return {};
  }
  // Samples `first` to first+count-1 were taken but dropped; the next block goes on after them.
  virtual Result<void> Lost(uint64_t first, uint64_t count) {
    (void)first, (void)count;
    return {};
  }
  virtual Result<void> End(const SampleStreamEnd& end) = 0;
};
