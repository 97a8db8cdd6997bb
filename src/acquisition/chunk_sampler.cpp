/*
 * Fills ring slots in place and publishes each one that holds reads; the running read total
 * numbers the samples, and the time since entry places their marks. Losses are counted twice: as a
 * run that travels with the next chunk to get a slot, and as a total for the control block. The
 * done flag is stored last, with release order, so that a thread loading it with acquire also sees
 * the plain fault string.
 */
#include "acquisition/chunk_sampler.h"

#include <algorithm>

void RunChunkSampler(StatusSource& source, Clock& clock, ChunkRing& ring, SamplerControl& control,
                     uint16_t reload) {
  SampleChunk spare;
  uint64_t taken = 0;
  uint64_t droppedRun = 0;
  uint64_t droppedAll = 0;
  const uint64_t startNs = clock.NowNs();
  for (;;) {
    if (control.stop.load(std::memory_order_relaxed)) break;
    if (control.interrupt && control.interrupt->load(std::memory_order_relaxed)) break;
    const uint64_t limit = control.limit.load(std::memory_order_relaxed);
    if (taken >= limit) break;
    // Stops exactly at the limit: with a limit of 10,000 and 8,192 taken, 1,808 reads are wanted,
    // not 4,096. The check above keeps the subtraction from wrapping.
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kChunkSamples, limit - taken));

    SampleChunk* slot = ring.WriteSlot();
    SampleChunk& chunk = slot ? *slot : spare;
    chunk.marks.clear();
    // The loop counts its marks from its own first clock reading, a moment after this one: each
    // chunk is placed on the capture's time line by the reading just before it.
    const uint64_t beforeNs = clock.NowNs();
    const uint32_t got = source.Sample(chunk.samples.data(), want, reload, clock, chunk.marks);
    const Duration offset = Duration::Nanoseconds(static_cast<int64_t>(beforeNs - startNs));
    for (TimeMark& m : chunk.marks) {
      m.sample += taken;
      m.time += offset;
    }
    chunk.first = taken;
    chunk.count = got;
    taken += got;
    if (slot) {
      chunk.lostBefore = droppedRun;
      droppedRun = 0;
      if (got != 0) ring.Publish();
    } else {
      droppedRun += got;
      droppedAll += got;
      control.lost.store(droppedAll, std::memory_order_relaxed);
    }
    control.taken.store(taken, std::memory_order_relaxed);
    if (!chunk.marks.empty()) control.elapsedPs.store(chunk.marks.back().time.Picoseconds(), std::memory_order_relaxed);
    // A short read means that the port failed. What it did deliver has been handled above like any
    // other chunk.
    if (got < want) {
      control.fault = source.Fault();
      if (control.fault.empty()) control.fault = "Lesefehler am Druckerport";
      break;
    }
  }
  control.done.store(true, std::memory_order_release);
}
