#pragma once
// The unit in which a streamed capture hands samples from the sampling thread to the writing
// one: a run of reads with the clock marks the sampling loop took around its blocks.
#include <array>
#include <cstdint>
#include <vector>

#include "core/capture.h"
#include "ports/status_source.h"

// 16 blocks of the sampling loop: 4,096 reads, 100 us on the unpaced generator, 8 ms on a port
// read every 2 us. Long enough that handing it over costs nothing next to the reads, short
// enough that a stop or an interrupt is seen at once.
constexpr uint32_t kChunkSamples = 16 * kBlockSamples;

struct SampleChunk {
  uint64_t first = 0;        // the number of samples[0] since the capture began
  uint32_t count = 0;        // reads in it
  uint64_t lostBefore = 0;   // reads dropped just before this chunk (the ring was full)
  std::array<uint8_t, kChunkSamples> samples{};
  // Times from the capture's first clock reading: marks.front() at `first`, one after every
  // block, marks.back() at first + count.
  std::vector<TimeMark> marks;

  uint64_t End() const { return first + count; }
  // The time of sample i (first <= i <= End()), in a straight line between the marks around it.
  Duration TimeOf(uint64_t i) const;
};
