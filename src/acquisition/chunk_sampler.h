#pragma once
// The sampling side of a streamed capture: the source's own sampling loop (StatusSource::Sample,
// the clock read around every block) run chunk after chunk straight into the free slots of the
// ring. It never waits for the writer: when the ring is full it samples on into a spare chunk and
// drops it, counting the reads, so the times of everything it hands over stay the measured ones.
#include <atomic>
#include <cstdint>
#include <string>

#include "acquisition/sample_chunk.h"
#include "acquisition/spsc_ring.h"
#include "core/clock.h"
#include "ports/status_source.h"

using ChunkRing = SpscRing<SampleChunk>;

struct SamplerControl {
  // Set by the writer: the number to stop before, and a stop for any other reason.
  std::atomic<uint64_t> limit{UINT64_MAX};
  std::atomic<bool> stop{false};
  // Set from outside (the interrupt signals): stop now.
  const std::atomic<bool>* interrupt = nullptr;

  // Published by the sampler.
  std::atomic<uint64_t> taken{0};
  std::atomic<int64_t> elapsedPs{0};
  std::atomic<uint64_t> lost{0};
  std::atomic<bool> done{false};  // after it, `fault` is set and no chunk follows
  std::string fault;              // why the port stopped reading (CP437), or empty
};

// Samples until the limit, a stop, an interrupt or a failing port; each read followed by the busy
// countdown of `reload` steps, as the window's capture does.
void RunChunkSampler(StatusSource& source, Clock& clock, ChunkRing& ring, SamplerControl& control,
                     uint16_t reload);
