#include "acquisition/capture_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "capture/capture_image_sink.h"
#include "acquisition/long_capture.h"
#include "capture/sampler.h"
#include "analyzer/analyzer.h"
#include "core/german_numbers.h"

namespace {
// The parameter block in the BIOS data area: the hand-off between the two halves.
constexpr uint16_t kBlockSegment = ConventionalMemory::kBiosDataSegment;
constexpr uint32_t kSegmentWord = 0xE0, kReloadWord = 0xE2, kCountWord = 0xE4, kPortWord = 0xE6;
constexpr uint16_t kSamplesPerCapture = 0xFD80;  // 64,896
static_assert(kSamplesPerCapture == kSampleCount);

uint16_t BlockWord(const Machine& pc, uint32_t offset) {
  const uint8_t* word = pc.memory.At(kBlockSegment, offset, 2);
  return static_cast<uint16_t>(word[0] | (word[1] << 8));
}

// The preparing half: the image's paragraph, and the four words for the sampling half.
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

struct Run {
  ChangeCapture outcome = ChangeCapture::Captured;
  std::optional<Failure> fault;
  TimeLine timeLine;
  uint64_t samplesRead = 0;  // of a capture that was left
};

// The sampling half: everything it needs comes out of the parameter block. With `change`, the
// reads wait first for a change of the screen's lines, for one stretch of the wait. A capture
// that runs long is watched from the window's thread (`watch`), which may leave it.
Run RunSamplingLoop(Machine& pc, PortSample* change, LongCapture& watch) {
  const uint16_t reload = BlockWord(pc, kReloadWord);
  const uint16_t count = BlockWord(pc, kCountWord);
  const uint16_t port = BlockWord(pc, kPortWord);
  const uint16_t segment = BlockWord(pc, kSegmentWord);
  uint8_t* const samples = pc.memory.At(segment, kFirstSampleOffset, count);

  Run run;
  PortSource* source = pc.ports.StatusSourceAt(port);
  if (!source) {
    // Nothing behind the port: every line reads high, and nothing changes.
    if (change) {
      run.outcome = ChangeCapture::NoChangeYet;
      return run;
    }
    const uint64_t start = pc.host.NowNs();
    std::memset(samples, 0xFF, count);
    run.timeLine = TimeLine({{0, Duration()}, {count, Duration::Nanoseconds(static_cast<int64_t>(pc.host.NowNs() - start))}});
    return run;
  }

  Sampler sampler(*source, pc.host, kStatusRegisterOnly, CountdownSteps(reload));
  CaptureImageSink sink(samples, count);
  sink.Begin({source->Name(), LineSelection::Screen()});
  const TriggerCondition anyChange = TriggerCondition::AnyChangeOf(kScreenLines);
  auto chunk = std::make_unique<SampleChunk>();
  chunk->marks.reserve(kChunkSamples + 1);  // here, not on the threads that read the port
  bool waiting = change != nullptr;
  bool sampled = false;
  if (!waiting) {
    pc.interruptsEnabled = false;
    watch.Began();
  }
  const auto step = [&] {
    if (waiting) {
      if (!sampler.WaitStep(anyChange, *change)) return false;  // no change in this stretch
      waiting = false;
      pc.interruptsEnabled = false;
      watch.Began();
    }
    if (watch.Left()) return false;
    sampled = true;
    sampler.Step(*chunk, static_cast<uint32_t>(std::min<uint64_t>(kChunkSamples, count - sampler.Taken())));
    sink.Append(chunk->Block());
    watch.Read(sampler.Taken());
    return !sampler.Failed() && sampler.Taken() < count;
  };
  pc.sampling->RunAlongside(step, LongCapture::kServeEveryNs, [&] { watch.Aside(); });
  pc.interruptsEnabled = true;
  watch.Finish();

  if (sampler.Failed()) {
    run.outcome = ChangeCapture::PortFailed;
    run.fault = sampler.Fault();
  } else if (!sampled) {
    run.outcome = ChangeCapture::NoChangeYet;
    return run;
  } else if (watch.WasLeft()) {
    run.outcome = ChangeCapture::Left;
    run.samplesRead = sampler.Taken();
  }
  SampleStreamEnd end;
  end.samples = sampler.Taken();
  end.length = sampler.Elapsed();
  end.fault = run.fault;
  sink.End(end);
  run.timeLine = sink.TakeTimeLine();
  return run;
}

ChangeCapture Capture(Analyzer& a, uint16_t delayCount, PortSample* change, ScreenFirst screenFirst) {
  WriteParameterBlock(a, delayCount);
  LongCapture watch(a, kSamplesPerCapture, screenFirst);
  Run run = RunSamplingLoop(a.pc, change, watch);
  if (run.outcome == ChangeCapture::PortFailed) {
    a.portFault = std::move(run.fault);
    return run.outcome;
  }
  if (run.outcome == ChangeCapture::NoChangeYet) return run.outcome;
  if (run.outcome == ChangeCapture::Left) {
    // The image and its time line stay those of before (none at start-up): a part of a capture
    // is no capture, and F12 and SAVE never give out samples that were not read.
    a.pc.host.ShowNotice("Aufnahme abgebrochen nach " + GermanCount(run.samplesRead) + " von " +
                             GermanCount(kSamplesPerCapture) + " Abtastwerten, nicht übernommen",
                         false);
    return run.outcome;
  }
  a.portFault.reset();
  a.captureTimeLine = std::move(run.timeLine);
  a.imageHoldsCapture = true;
  a.captureTriggered = false;
  return run.outcome;
}
}  // namespace

bool CaptureSamples(Analyzer& a, uint16_t delayCount, ScreenFirst screenFirst) {
  return Capture(a, delayCount, nullptr, screenFirst) == ChangeCapture::Captured;
}

ChangeCapture CaptureSamplesOnChange(Analyzer& a, uint16_t delayCount, PortSample& reference) {
  return Capture(a, delayCount, &reference, nullptr);
}
