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
#include "capture/sampler.h"
#include "core/german_numbers.h"

namespace {
// The parameter block in the BIOS data area, where the capture leaves its four words.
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

enum class Ending { Captured, PortFailed, Left, WaitLeft };

struct Run {
  Ending ending = Ending::Captured;
  Result<void> portReading;
  uint64_t samplesRead = 0;  // of a capture that was left
  TimeLine timeLine;
  std::optional<uint64_t> trigger;
  std::vector<Gap> gaps;
};

// Nothing behind the port: every line reads high, and nothing changes.
Run NothingBehindThePort(Analyzer& a, uint8_t* samples, bool waits) {
  Run run;
  if (waits) {
    // The wait sees no change ever: it ends as the person at the window leaves it.
    for (;;) {
      a.pc.host.Service();
      if (LeaveAsked(a)) {
        run.ending = Ending::WaitLeft;
        return run;
      }
    }
  }
  const uint64_t start = a.pc.host.NowNs();
  std::memset(samples, 0xFF, kSampleCount);
  run.timeLine = TimeLine({{0, Duration()},
                           {kSampleCount, Duration::Nanoseconds(static_cast<int64_t>(a.pc.host.NowNs() - start))}});
  return run;
}

// The sampling half: the capture's selection, fed step by step on the threads that read the port.
// Waiting for a change (`reference`), the steps end after each stretch of reads without one, and
// the host is served between them. A capture that runs long is watched from the window's thread
// (`watch`), which may leave it.
Run RunSamplingLoop(Analyzer& a, uint16_t delayCount, std::optional<PortSample> reference, LongCapture& watch) {
  Machine& pc = a.pc;
  uint8_t* const samples = pc.memory.At(static_cast<uint16_t>(a.state.imageSegment), kFirstSampleOffset, kSampleCount);
  PortSource* source = pc.ports.StatusSourceAt(static_cast<uint16_t>(a.state.inputPort));
  if (!source) return NothingBehindThePort(a, samples, reference.has_value());

  // Made here, on the window's thread: nothing of it allocates on the threads that read the port.
  Sampler sampler(*source, pc.host, kStatusRegisterOnly, CountdownSteps(delayCount));
  CaptureImageSink sink(samples, kSampleCount);
  CaptureLimits limits;
  limits.samples = kSampleCount;
  if (reference) limits.trigger = TriggerCondition::AnyChangeFrom(kScreenLines, *reference);
  CaptureSelection selection(limits, sink, {source->Name(), LineSelection::Screen()}, &sink.WholeTimeLine());
  auto chunk = std::make_unique<SampleChunk>();
  chunk->marks.reserve(kChunkSamples + 1);

  bool began = false;
  const auto begin = [&] {
    began = true;
    pc.interruptsEnabled = false;
    watch.Began();
  };
  if (!reference) begin();
  const auto step = [&] {
    if (watch.Left()) return false;
    CaptureSelection::State state;
    const uint64_t stretchEnd = std::min(pc.host.NowNs() + Sampler::kStepNs, pc.sampling->StepDeadlineNs());
    do {
      const uint64_t want = std::min<uint64_t>(kChunkSamples, selection.SampleLimit() - sampler.Taken());
      sampler.Step(*chunk, static_cast<uint32_t>(want), stretchEnd);
      state = selection.SelectFrom(*chunk);
    } while (state == CaptureSelection::State::Waiting && !sampler.Failed() && pc.host.NowNs() < stretchEnd);
    if (state == CaptureSelection::State::Waiting) return false;  // no change in this stretch
    if (!began) begin();
    watch.Read(selection.Written());
    return state == CaptureSelection::State::Writing && !sampler.Failed();
  };
  for (;;) {
    pc.sampling->RunAlongside(step, LongCapture::kServeEveryNs, [&] { watch.Aside(); });
    if (began || sampler.Failed()) break;
    pc.host.Service();
    if (LeaveAsked(a)) break;
  }
  pc.interruptsEnabled = true;
  watch.Finish();

  Run run;
  run.portReading = sampler.PortReading();
  // The sink fills memory and has no failure of its own to tell; should one come, the selection
  // makes no call after it, the image stays as it was, as after a port's failure, and the title
  // names it.
  Result<void> written = selection.Finish(false, run.portReading);
  if (run.portReading.ok() && !written.ok()) run.portReading = written;
  if (!run.portReading.ok()) {
    run.ending = Ending::PortFailed;
  } else if (!began) {
    run.ending = Ending::WaitLeft;
  } else if (!sink.Complete()) {
    run.ending = Ending::Left;
    run.samplesRead = selection.Written();
  } else {
    run.timeLine = sink.TakeTimeLine();
    run.trigger = sink.TriggerSample();
    run.gaps = sink.TakeGaps();
  }
  return run;
}

bool Capture(Analyzer& a, uint16_t delayCount, std::optional<PortSample> reference, ScreenFirst screenFirst) {
  WriteParameterBlock(a, delayCount);
  LongCapture watch(a, kSamplesPerCapture, screenFirst);
  Run run = RunSamplingLoop(a, delayCount, reference, watch);
  switch (run.ending) {
    case Ending::PortFailed:
      a.portReading = std::move(run.portReading);
      return false;
    case Ending::WaitLeft:
      return false;
    case Ending::Left:
      // The image and its time line stay those of before (none at start-up): a part of a capture
      // is no capture, and F12 and SAVE never give out samples that were not read.
      a.pc.host.ShowNotice("Aufnahme abgebrochen nach " + GermanCount(run.samplesRead) + " von " +
                               GermanCount(kSamplesPerCapture) + " Abtastwerten, nicht übernommen",
                           false);
      return false;
    case Ending::Captured:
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
