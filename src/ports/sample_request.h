#pragma once
// What a run of a source's sampling loop is asked, and what it answers: a run of readings stored
// and stamped (SampleRequest, SampleRun). A run that a failed read ended says why in its answer.
//
// Every run is timed by the host's monotonic clock. A source whose reads are slow (a port read
// costs a microsecond or more, far more than a clock reading) stamps every reading, so a read that
// the system held up moves no other sample; a fast one (the unpaced generator, the test sources)
// stamps a block of kBlockSamples readings at a time, where a clock reading per read would cost
// more than the read.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"
#include "core/port_lines.h"
#include "core/time_line.h"

// The readings between two clock readings of a fast source.
constexpr uint32_t kBlockSamples = 256;
// No deadline.
constexpr uint64_t kNoDeadline = UINT64_MAX;

// The busy countdown after each reading: `delayCount` steps, and 0 steps for 65,536, as the
// counter register wraps.
constexpr uint32_t CountdownSteps(uint16_t delayCount) { return delayCount == 0 ? 65536u : delayCount; }

// One run of the sampling loop.
struct SampleRequest {
  PortSample* dst = nullptr;     // `count` readings go here, in reading order
  uint32_t count = 0;
  uint32_t countdownSteps = 1;   // after each reading: CountdownSteps(delayCount)
  RegisterSet registers = kStatusRegisterOnly;
  Clock* clock = nullptr;
  // The capture's first clock reading, which every mark counts from; empty in the first run of a
  // capture, which sets it to its own first reading.
  std::optional<uint64_t>* origin = nullptr;
  uint64_t firstSample = 0;      // the capture's number of dst[0]
  // The time of the capture's reading before dst[0], counted from the origin (zero before the
  // first): where a run of one reading (a slow source's) takes its length from.
  Duration previousStamp;
  uint64_t deadlineNs = kNoDeadline;  // the run ends after the reading (or block) that passes it
  // A slow source reads the port once before the first sample and drops the reading. After a
  // pause the first read's way back from the port is slow (cold caches, the driver's own path),
  // so the first sample would be stamped up to a read late; the reads after it are hot.
  bool warmUp = false;
  // The run's marks are appended: one at its first sample, then at every sample (a slow source) or
  // every kBlockSamples, and one at the number after its last sample, when the run ended. Nothing
  // when no reading was taken.
  std::vector<TimeMark>* marks = nullptr;
};

// What a run took: fewer readings than asked when the deadline passed, or when a read failed
// (then `reading` says why; the failed reading is not among them).
struct [[nodiscard]] SampleRun {
  uint32_t taken = 0;
  Result<void> reading;  // ok, or the failed read that ended the run
};
