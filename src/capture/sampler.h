#pragma once
// The sampling of one capture, one step at a time: each step is a run of the source's own loop (a
// few milliseconds at most) into a chunk, numbered on from the step before and timed on the
// capture's clock from its first reading; a trigger's wait is a run of steps like any other. The
// steps run on the threads that read the port (StepRunner); whatever takes the chunks (the
// selection of the window's capture, a stream's ring) is the caller's.
#include <cstdint>
#include <optional>
#include <string>

#include "capture/sample_chunk.h"
#include "core/clock.h"
#include "ports/port_source.h"

class Sampler {
 public:
  // A step ends after this much of the clock, so that a stop is seen at once and the threads can
  // hand over between steps.
  static constexpr uint64_t kStepNs = 4000000;

  Sampler(PortSource& source, Clock& clock, RegisterSet registers, uint32_t countdownSteps)
      : source_(source), clock_(clock), registers_(registers), countdownSteps_(countdownSteps) {}

  // One run of up to `want` readings into `chunk` (fewer at the step's end, at `endByNs` on the
  // clock, or at a failing port). Returns the readings taken; after a failure Failed() is true
  // and PortReading() says why.
  uint32_t Step(SampleChunk& chunk, uint32_t want, uint64_t endByNs = kNoDeadline);

  uint64_t Taken() const { return taken_; }
  // From the capture's first reading to the end of the last step.
  Duration Elapsed() const { return elapsed_; }
  bool Failed() const { return !portReading_.ok(); }
  // Ok, or why the port failed, once it did.
  const Result<void>& PortReading() const { return portReading_; }

 private:
  PortSource& source_;
  Clock& clock_;
  RegisterSet registers_;
  uint32_t countdownSteps_;
  std::optional<uint64_t> origin_;
  std::optional<uint64_t> firstCallNs_;  // the first step's call: where the sampling began
  uint64_t taken_ = 0;
  Duration elapsed_;
  Duration previousStamp_;  // of the last reading, where every reading is stamped
  Result<void> portReading_;
};
