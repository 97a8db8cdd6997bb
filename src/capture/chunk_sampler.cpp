#include "capture/chunk_sampler.h"

#include <algorithm>
#include <memory>

void RunChunkSampler(Sampler& sampler, StepRunner& runner, ChunkRing& ring, SamplerControl& control) {
  auto spare = std::make_unique<SampleChunk>();
  uint64_t droppedRun = 0;
  uint64_t droppedAll = 0;
  runner.Run([&] {
    if (control.stop.load(std::memory_order_relaxed)) return false;
    if (control.interrupt && control.interrupt->load(std::memory_order_relaxed) != 0) return false;
    const uint64_t limit = control.limit.load(std::memory_order_relaxed);
    const uint64_t taken = sampler.Taken();
    if (taken >= limit) return false;
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kChunkSamples, limit - taken));

    SampleChunk* slot = ring.WriteSlot();
    SampleChunk& chunk = slot ? *slot : *spare;
    const uint32_t got = sampler.Step(chunk, want, runner.StepDeadlineNs());
    if (slot) {
      // A step without a reading (a slow source's, ended at its deadline) publishes nothing: the
      // slot is taken again by the next step, and the drops before it stay counted for that one.
      if (got != 0) {
        chunk.lostBefore = droppedRun;
        droppedRun = 0;
        ring.Publish();
      }
    } else {
      droppedRun += got;
      droppedAll += got;
      control.lost.store(droppedAll, std::memory_order_relaxed);
    }
    control.taken.store(sampler.Taken(), std::memory_order_relaxed);
    control.elapsedPs.store(sampler.Elapsed().Picoseconds(), std::memory_order_relaxed);
    return !sampler.Failed();
  });
  control.portReading = sampler.PortReading();
  control.done.store(true, std::memory_order_release);
}
