#pragma once
// The sampling side of a streamed capture: step after step, the sampler's run goes straight into
// the next free slot of the ring. It never waits for the writer: when the ring is full it samples
// on into a spare chunk and drops it, counting the reads, so the times of everything it hands over
// stay the measured ones.
#include <atomic>
#include <cstdint>
#include <string>

#include "capture/sample_chunk.h"
#include "capture/sampler.h"
#include "capture/spsc_ring.h"
#include "ports/step_runner.h"

using ChunkRing = SpscRing<SampleChunk>;

struct SamplerControl {
  // Set by the writer: the number to stop before, and a stop for any other reason.
  std::atomic<uint64_t> limit{UINT64_MAX};
  std::atomic<bool> stop{false};
  // Set from outside (the number of a stop signal, core/stop_request.h): stop now.
  const std::atomic<int>* interrupt = nullptr;

  // Published by the sampler.
  std::atomic<uint64_t> taken{0};
  std::atomic<int64_t> elapsedPs{0};
  std::atomic<uint64_t> lost{0};
  std::atomic<bool> done{false};  // after it, `portReading` is set and no chunk follows
  Result<void> portReading;       // ok, or why the port stopped reading
};

// Samples until the limit, a stop, an interrupt or a failing port, in steps on `runner`.
void RunChunkSampler(Sampler& sampler, StepRunner& runner, ChunkRing& ring, SamplerControl& control);
