#pragma once
// One capture as a value: its samples together with how they were taken. The window keeps its
// samples in the capture image; export, F12 and the command line's converter take this value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/capture_layout.h"
#include "core/duration.h"
#include "core/line_selection.h"
#include "core/port_lines.h"
#include "core/time_line.h"

// Samples of the status register alone, as a capture image holds them (one byte a sample).
inline std::vector<PortSample> StatusSamples(const uint8_t* bytes, size_t count) {
  std::vector<PortSample> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = StatusSample(bytes[i]);
  return samples;
}

struct Capture {
  std::vector<PortSample> samples;
  TimeLine timeLine;                      // when they were taken
  LineSelection lines = LineSelection::Screen();
  std::optional<uint64_t> triggerSample;  // where the trigger fired
  std::string sourceName;                 // where they came from, as the banner names it (UTF-8)
};

// The samples of a capture image (its offsets 16 to 64,911) as a capture, `period` apart: the
// time a recording's samples get, which holds none. A capture that was measured takes its own
// time line in place of this one.
inline Capture CaptureOfImage(const uint8_t* image, Duration period) {
  Capture capture;
  capture.samples = StatusSamples(image + kFirstSampleOffset, kSampleCount);
  capture.timeLine = TimeLine::Periodic(kSampleCount, period);
  return capture;
}
