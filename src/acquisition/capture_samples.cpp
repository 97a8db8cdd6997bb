#include "acquisition/capture_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "acquisition/long_capture.h"
#include "analyzer/analyzer.h"
#include "capture/capture_image_sink.h"
#include "capture/capture_selection.h"
#include "capture/sampling_drive.h"
#include "core/german_numbers.h"

namespace {
// The parameter block in the BIOS data area: the preparing half's hand-off to the sampling half.
constexpr uint16_t kBlockSegment = ConventionalMemory::kBiosDataSegment;
constexpr uint32_t kSegmentWord = 0xE0, kReloadWord = 0xE2, kCountWord = 0xE4, kPortWord = 0xE6;
constexpr uint16_t kSamplesPerCapture = kSampleCount;  // 0xFD80

// The preparing half: the image's paragraph, and the four words of the capture.
void WriteParameterBlock(Analyzer& a, uint16_t delayCount) {
  // The image starts at offset 0 of the buffer's own paragraph, so the quotient is exact.
  const uint32_t linear = uint32_t{a.captureBufferSegment} * 16 + 0;
  a.state.imageSegment = static_cast<int16_t>(std::nearbyint(linear / 16.0));

  ConventionalMemory& memory = a.pc.memory;
  memory.SetByteAccessSegment(kBlockSegment);  // and it stays there
  memory.PokeWord(kSegmentWord, static_cast<uint16_t>(a.state.imageSegment));
  memory.PokeWord(kReloadWord, delayCount);
  memory.PokeWord(kCountWord, kSamplesPerCapture);
  memory.PokeWord(kPortWord, static_cast<uint16_t>(a.state.inputPort));
}

// What the sampling half takes from the block, and from it alone.
struct CaptureArguments {
  uint16_t reload = 0;   // the busy countdown's delay count
  uint16_t count = 0;    // samples
  uint16_t port = 0;     // the status register's address
  uint16_t segment = 0;  // the image's paragraph
};

CaptureArguments ReadParameterBlock(const ConventionalMemory& memory) {
  CaptureArguments args;
  args.reload = memory.PeekWord(kReloadWord);
  args.count = memory.PeekWord(kCountWord);
  args.port = memory.PeekWord(kPortWord);
  args.segment = memory.PeekWord(kSegmentWord);
  return args;
}

struct Run {
  SamplingOutcome::Ending ending = SamplingOutcome::Ending::Complete;
  bool began = false;        // the capture's first read (TRIGG: its wait is over)
  Result<void> portReading;  // or the capture image's own failure
  uint64_t samplesRead = 0;  // of a capture that was left
  TimeLine timeLine;
  std::optional<uint64_t> trigger;
  std::vector<Gap> gaps;
};

// Nothing behind the port: every line reads high, and nothing changes.
Run NothingBehindThePort(Analyzer& a, uint8_t* samples, uint32_t count, bool waits) {
  Run run;
  if (waits) {
    // The wait sees no change ever: it ends as the person at the window leaves it.
    for (;;) {
      a.pc.host.Service();
      if (LeaveAsked(a)) {
        run.ending = SamplingOutcome::Ending::Interrupted;
        return run;
      }
    }
  }
  const uint64_t start = a.pc.host.NowNs();
  run.began = true;
  std::memset(samples, 0xFF, count);
  run.timeLine = TimeLine({{0, Duration()},
                           {count, Duration::Nanoseconds(static_cast<int64_t>(a.pc.host.NowNs() - start))}});
  return run;
}

// The sampling half, with the arguments of the parameter block: the capture's selection, fed by the
// sampling drive within the steps on the threads that read the port (the image sink fills memory
// only). Waiting for a change (`reference`), the steps end after each stretch of reads without
// one, and the host is served between them. A capture that runs long is watched from the window's
// thread (`watch`), which may leave it.
Run RunSampling(Analyzer& a, std::optional<PortSample> reference, LongCapture& watch) {
  Machine& pc = a.pc;
  const CaptureArguments args = ReadParameterBlock(pc.memory);
  uint8_t* const samples = pc.memory.At(args.segment, kFirstSampleOffset, args.count);
  PortSource* source = pc.ports.StatusSourceAt(args.port);
  if (!source) return NothingBehindThePort(a, samples, args.count, reference.has_value());

  // Made here, on the window's thread: nothing of it allocates on the threads that read the port.
  CaptureImageSink sink(samples, args.count);
  CaptureLimits limits;
  limits.samples = args.count;
  if (reference) limits.trigger = TriggerCondition::AnyChangeFrom(kScreenLines, *reference);
  CaptureSelection selection(limits, sink, {source->Name(), LineSelection::Screen()}, &sink.WholeTimeLine());

  bool began = false;
  const auto begin = [&] {
    began = true;
    pc.interruptsEnabled = false;
    watch.Began();
  };
  if (!reference) begin();
  SamplingDriveSettings settings;
  settings.countdownSteps = CountdownSteps(args.reload);
  settings.asideEveryNs = LongCapture::kServeEveryNs;
  SamplingDriveHooks hooks;
  hooks.stopAsked = [&] { return watch.Left(); };
  hooks.began = [&] {
    if (!began) begin();
  };
  hooks.aside = [&](const SamplingProgress& progress) -> Result<void> {
    watch.Aside(progress.written);
    return {};
  };
  if (reference) {
    hooks.betweenStretches = [&] {
      pc.host.Service();
      return !LeaveAsked(a);
    };
  }
  const SamplingOutcome outcome = DriveSampling(*source, pc.host, selection, *pc.sampling, settings, hooks);
  pc.interruptsEnabled = true;
  watch.Finish();

  Run run;
  run.ending = outcome.ending;
  run.began = began;
  run.samplesRead = outcome.samples;
  // The sink fills memory and has no failure of its own to tell; should one come, the selection
  // makes no call after it, the image stays as it was, as after a port's failure, and the title
  // names it.
  run.portReading = outcome.ending == SamplingOutcome::Ending::WriteFailed ? outcome.writing : outcome.portReading;
  if (outcome.ending == SamplingOutcome::Ending::Complete) {
    run.timeLine = sink.TakeTimeLine();
    run.trigger = sink.TriggerSample();
    run.gaps = sink.TakeGaps();
  }
  return run;
}

bool Capture(Analyzer& a, uint16_t delayCount, std::optional<PortSample> reference, ScreenFirst screenFirst) {
  WriteParameterBlock(a, delayCount);
  LongCapture watch(a, kSamplesPerCapture, screenFirst);
  Run run = RunSampling(a, reference, watch);
  switch (run.ending) {
    case SamplingOutcome::Ending::PortFailed:
    case SamplingOutcome::Ending::WriteFailed:
      a.portReading = std::move(run.portReading);
      return false;
    case SamplingOutcome::Ending::Interrupted:
    case SamplingOutcome::Ending::TimedOut:  // a wait without a time limit
      if (!run.began) return false;  // TRIGG's wait left: no capture
      // The image and its time line stay those of before (none at start-up): a part of a capture
      // is no capture, and F12 and SAVE never give out samples that were not read.
      a.pc.host.ShowNotice("Aufnahme abgebrochen nach " + GermanCount(run.samplesRead) + " von " +
                               GermanCount(kSamplesPerCapture) + " Abtastwerten, nicht übernommen",
                           false);
      return false;
    case SamplingOutcome::Ending::Complete:
      break;
  }
  a.portReading = {};
  a.captureTimeLine = std::move(run.timeLine);
  a.captureTrigger = run.trigger;
  a.captureGaps = std::move(run.gaps);
  a.imageHoldsCapture = true;
  return true;
}
}  // namespace

bool CaptureSamples(Analyzer& a, uint16_t delayCount, ScreenFirst screenFirst) {
  return Capture(a, delayCount, std::nullopt, screenFirst);
}

bool CaptureSamplesOnChange(Analyzer& a, uint16_t delayCount, PortSample reference) {
  return Capture(a, delayCount, reference, nullptr);
}
