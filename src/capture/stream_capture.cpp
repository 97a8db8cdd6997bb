#include "capture/stream_capture.h"

#include <chrono>
#include <thread>

#include "capture/chunk_sampler.h"

namespace {
// How long the writer sleeps when the ring is empty: a chunk takes 100 us or more to sample.
constexpr auto kWriterIdle = std::chrono::microseconds(200);
constexpr auto kReporterTick = std::chrono::milliseconds(20);
constexpr size_t kFastRingChunks = 256, kStampedRingChunks = 64;

bool Finished(CaptureSelection::State s) {
  return s == CaptureSelection::State::Complete || s == CaptureSelection::State::TimedOut ||
         s == CaptureSelection::State::Failed;
}
}  // namespace

StreamCaptureResult RunStreamCapture(PortSource& source, Clock& clock, SampleSink& sink,
                                     const StreamCaptureSettings& settings, const std::atomic<int>& interrupt,
                                     const std::function<void(const StreamProgress&)>& report) {
  const size_t chunks = settings.ringChunks != 0     ? settings.ringChunks
                        : source.StampsEveryRead() ? kStampedRingChunks
                                                   : kFastRingChunks;
  ChunkRing ring(chunks);
  SamplerControl control;
  control.interrupt = &interrupt;
  if (!settings.limits.trigger && settings.limits.samples) control.limit = *settings.limits.samples;
  CaptureSelection selection(settings.limits, sink, {source.Name(), settings.lines});
  std::atomic<uint64_t> written{0};
  std::atomic<bool> waiting{settings.limits.trigger.has_value()};
  std::atomic<bool> writerDone{false};

  std::thread writer([&] {
    for (;;) {
      SampleChunk* chunk = ring.ReadSlot();
      if (!chunk) {
        if (control.done.load(std::memory_order_acquire)) {
          chunk = ring.ReadSlot();  // published before done
          if (!chunk) break;
        } else {
          std::this_thread::sleep_for(kWriterIdle);
          continue;
        }
      }
      const CaptureSelection::State state = selection.SelectFrom(*chunk);
      ring.Release();
      control.limit.store(selection.SampleLimit(), std::memory_order_relaxed);
      if (Finished(state)) control.stop.store(true, std::memory_order_relaxed);
      waiting.store(state == CaptureSelection::State::Waiting, std::memory_order_relaxed);
      written.store(selection.Written(), std::memory_order_relaxed);
    }
    writerDone.store(true, std::memory_order_release);
  });
  Sampler sampler(source, clock, settings.lines.Registers(), CountdownSteps(settings.delayCount));
  InlineStepRunner ownThread;
  StepRunner& runner = settings.runner ? *settings.runner : ownThread;
  std::thread sampling([&] { RunChunkSampler(sampler, runner, ring, control); });

  const auto every = std::chrono::nanoseconds(settings.reportEvery.RoundedNanoseconds());
  auto nextReport = std::chrono::steady_clock::now() + every;
  Result<void> outputThere;
  while (!writerDone.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(kReporterTick);
    if (outputThere.ok() && settings.checkOutput) {
      outputThere = settings.checkOutput();
      if (!outputThere.ok()) control.stop.store(true, std::memory_order_relaxed);
    }
    if (report && std::chrono::steady_clock::now() >= nextReport) {
      nextReport += every;
      report({waiting.load(std::memory_order_relaxed), control.taken.load(std::memory_order_relaxed),
              written.load(std::memory_order_relaxed),
              Duration::Picoseconds(control.elapsedPs.load(std::memory_order_relaxed))});
    }
  }
  sampling.join();
  writer.join();

  StreamCaptureResult result;
  // The sampler reads on ahead of the writer, which alone finds where a --time or a trigger's count
  // ends: a read that failed after the last sample the output wanted takes nothing from it.
  const bool complete = selection.Current() == CaptureSelection::State::Complete;
  const Result<void> portReading = complete ? Result<void>() : control.portReading;
  const bool interrupted = interrupt.load() != 0 && !complete && portReading.ok();
  Result<void> writing = selection.Finish(interrupted, portReading);
  if (writing.ok()) writing = outputThere;
  result.began = selection.Began();
  result.samples = selection.Written();
  result.length = selection.Length();
  result.triggerSample = selection.TriggerSample();
  result.taken = control.taken.load();
  result.sampling = Duration::Picoseconds(control.elapsedPs.load());
  result.lostInOutput = selection.LostInOutput();
  result.lostInAll = control.lost.load();
  result.portReading = portReading;
  result.gaps = selection.GapCount();
  result.longestGap = selection.LongestGap();
  if (!writing.ok()) {
    result.ending = StreamCaptureResult::Ending::WriteFailed;
    result.writing = writing;
  } else if (selection.Current() == CaptureSelection::State::TimedOut) {
    result.ending = StreamCaptureResult::Ending::TimedOut;
  } else if (!portReading.ok()) {
    result.ending = StreamCaptureResult::Ending::PortFailed;
  } else if (interrupted) {
    result.ending = StreamCaptureResult::Ending::Interrupted;
  }
  return result;
}
