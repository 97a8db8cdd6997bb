#pragma once
// Where a streamed capture goes: its samples arrive run by run, in order, each run with the clock
// marks that time it, while the capture still samples. The output's first sample is number 0 at
// time 0. A dump or a recording takes them (recording/); the capture that feeds them
// (acquisition/) knows only this interface.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/capture.h"

struct SampleStreamStart {
  std::string sourceName;                // CP437, as the banner names it
  std::optional<uint64_t> triggerSample; // the sample that met the trigger, when there was one
};

struct SampleStreamEnd {
  uint64_t samples = 0;       // numbers 0..samples-1, lost ones included
  Duration length;            // from the first sample to the end of the last
  uint64_t lostSamples = 0;   // taken from the port but dropped: the writer could not keep up
  bool interrupted = false;   // ended early by the user
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Each returns 0, or the errno of a failed write; after a failure no further call comes but End.
  virtual int Begin(const SampleStreamStart& start) = 0;
  // Samples with their marks: marks.front().sample is the number of samples[0], marks.back().sample
  // the number after the last; at least two marks.
  virtual int Append(std::span<const uint8_t> samples, std::span<const TimeMark> marks) = 0;
  // Samples `first` to first+count-1 were taken but dropped; the next Append goes on after them.
  virtual int Lost(uint64_t first, uint64_t count) = 0;
  virtual int End(const SampleStreamEnd& end) = 0;
};
