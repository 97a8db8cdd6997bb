#pragma once
// One capture as a value: its samples together with how they were taken. The window keeps its
// samples in the capture image; export, F12 and the command line take this value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/duration.h"

// The clock read beside the samples: sample number `sample` was taken `time` after the first.
struct TimeMark {
  uint64_t sample;
  Duration time;
};

// When each sample of a run was taken: clock readings at the start, every block of samples and
// the end, so that each sample's time is known to within one block. A timing made from a period
// (a recording holds no time) has just the first and the end mark.
class SampleTiming {
 public:
  SampleTiming() = default;
  explicit SampleTiming(std::vector<TimeMark> marks, bool measured = true)
      : marks_(std::move(marks)), measured_(measured) {}
  // `count` samples, `period` apart.
  static SampleTiming Periodic(uint64_t count, Duration period);

  const std::vector<TimeMark>& Marks() const { return marks_; }
  bool Measured() const { return measured_; }
  uint64_t Samples() const { return marks_.empty() ? 0 : marks_.back().sample; }
  // The time from the first sample to the end of the last one.
  Duration Length() const { return marks_.empty() ? Duration() : marks_.back().time; }
  // The time of sample i, in a straight line between the marks around it.
  Duration TimeOf(uint64_t i) const;
  // The mean time per sample; zero without samples.
  Duration MeanPeriod() const;

  // A block that took far longer than the usual one: the system took the processor away.
  struct Gap {
    uint64_t firstSample, endSample;
    Duration length, usual;
  };
  std::vector<Gap> Gaps() const;
  // The usual time per sample: the median over the blocks; zero without samples.
  Duration UsualPeriod() const;
  // The rule of Gaps(): a block of `length` where `usual` was to be expected.
  static bool IsGap(Duration length, Duration usual);

 private:
  std::vector<TimeMark> marks_;
  bool measured_ = false;
};

struct Capture {
  std::vector<uint8_t> samples;   // status register readings
  SampleTiming timing;            // when they were taken
  std::optional<uint64_t> triggerSample;  // where the trigger fired
  std::string sourceName;         // where they came from (CP437, as the banner names it)
};
