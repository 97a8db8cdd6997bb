#pragma once
// The unit in which the sampling loop hands samples on: a run of reads with its marks.
#include <array>
#include <cstdint>
#include <vector>

#include "core/sample_block.h"
#include "ports/port_source.h"

// 16 blocks of a fast source's loop: 4,096 reads, 100 us on the unpaced generator, 5.6 ms on a
// port read every 1.37 us. Long enough that handing it over costs nothing next to the reads, short
// enough that a stop or an interrupt is seen at once (a slow source's run also ends at a deadline).
constexpr uint32_t kChunkSamples = 16 * kBlockSamples;

struct SampleChunk {
  uint64_t first = 0;        // the number of samples[0] since the capture began
  uint32_t count = 0;        // reads in it
  uint64_t lostBefore = 0;   // reads dropped just before this chunk (a stream's ring was full)
  std::array<PortSample, kChunkSamples> samples{};
  // On the capture's clock: marks.front() at `first`, marks.back() at first + count, between
  // them one at every sample or every block.
  std::vector<TimeMark> marks;
  // On the same clock: when the capture's sampling began, before its first reading (at or before 0).
  Duration samplingBegan;

  uint64_t End() const { return first + count; }
  SampleBlock Block() const { return {std::span(samples.data(), count), TimeLineView(marks)}; }
};
