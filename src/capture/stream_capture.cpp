/*
 * Wires a port source, a sink and a step runner together and leaves the sampling itself to
 * DriveSampling. The capture's settings become drive settings, and two hooks go along: one polls
 * the interrupt flag, the other reports progress and checks the output. The caller's runner comes
 * first, then a thread started here, then the calling thread.
 */
#include "capture/stream_capture.h"

#include <chrono>
#include <memory>

#include "ports/sampling_threads.h"

namespace {
// Both are powers of two, as the index mask of SpscRing needs.
constexpr size_t kFastRingChunks = 256, kStampedRingChunks = 64;
// The ring holds 25 ms of a fast source's reads at the least: emptied every millisecond.
constexpr uint64_t kHandOverEveryNs = 1000000;
constexpr auto kOutputCheckEvery = std::chrono::milliseconds(20);
}  // namespace

SamplingOutcome RunStreamCapture(PortSource& source, Clock& clock, SampleSink& sink,
                                 const StreamCaptureSettings& settings, const std::atomic<int>& interrupt,
                                 const std::function<void(const SamplingProgress&)>& report) {
  SamplingDriveSettings drive;
  drive.registers = settings.lines.Registers();
  drive.countdownSteps = CountdownSteps(settings.delayCount);
  drive.ringChunks = settings.ringChunks != 0     ? settings.ringChunks
                     : source.StampsEveryRead() ? kStampedRingChunks
                                                : kFastRingChunks;
  drive.asideEveryNs = kHandOverEveryNs;

  const auto every = std::chrono::nanoseconds(settings.reportEvery.RoundedNanoseconds());
  auto nextReport = std::chrono::steady_clock::now() + every;
  auto nextCheck = std::chrono::steady_clock::now() + kOutputCheckEvery;
  SamplingDriveHooks hooks;
  hooks.stopAsked = [&] { return interrupt.load(std::memory_order_relaxed) != 0; };
  hooks.aside = [&](const SamplingProgress& progress) -> Result<void> {
    const auto now = std::chrono::steady_clock::now();
    if (report && now >= nextReport) {
      // The deadline moves by a fixed step, so a late report does not shift the later ones. With
      // 250 ms steps, a hook first run at 900 ms reports then and on the next two runs, until the
      // deadline stands at 1000 ms.
      nextReport += every;
      report(progress);
    }
    if (!settings.checkOutput || now < nextCheck) return {};
    nextCheck = now + kOutputCheckEvery;
    return settings.checkOutput();
  };

  // Without threads of the caller's, one of the capture's own; where not even that starts, the
  // caller's thread takes the steps and the hand-over by turns.
  std::unique_ptr<SamplingThreads> ownThread;
  // Declared outside the branches because runner may point at it, or into ownThread, until
  // DriveSampling returns.
  InlineStepRunner callersThread(clock);
  StepRunner* runner = settings.runner;
  if (!runner) {
    SamplingThreads::Settings ordinary;
    ordinary.wantRealtime = false;
    if (Result<std::unique_ptr<SamplingThreads>> started = SamplingThreads::Start(clock, ordinary)) {
      ownThread = std::move(*started);
      runner = ownThread.get();
    } else {
      runner = &callersThread;
    }
  }
  CaptureSelection selection(settings.limits, sink, {source.Name(), settings.lines});
  return DriveSampling(source, clock, selection, *runner, drive, hooks);
}
