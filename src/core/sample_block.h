#pragma once
// A run of samples with its time line: the unit in which samples travel from the sampling loop to
// whatever takes them (the window's capture image, a dump, a recording).
#include <cstdint>
#include <span>

#include "core/port_lines.h"
#include "core/time_line.h"

struct SampleBlock {
  std::span<const PortSample> samples;  // samples[k] is sample number timeLine.First() + k
  TimeLineView timeLine;                // from the first sample to the end of the last

  uint64_t First() const { return timeLine.First(); }
  uint64_t End() const { return timeLine.End(); }
};
