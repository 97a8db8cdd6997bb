#include "acquisition/capture_samples.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analyzer/analyzer.h"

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

// The sampling half: everything it needs comes out of the parameter block. A port that fails part
// way leaves the samples that were there: a capture made of the fill of failed reads is never
// shown as if it were real.
PortBus::SampleRun RunSamplingLoop(Machine& pc) {
  const uint16_t reload = BlockWord(pc, kReloadWord);
  const uint16_t count = BlockWord(pc, kCountWord);
  const uint16_t port = BlockWord(pc, kPortWord);
  const uint16_t segment = BlockWord(pc, kSegmentWord);
  uint8_t* const samples = pc.memory.At(segment, kFirstSampleOffset, count);
  const std::vector<uint8_t> previous(samples, samples + count);

  pc.interruptsEnabled = false;
  PortBus::SampleRun run = pc.ports.Sample(port, samples, count, reload);
  pc.interruptsEnabled = true;

  if (run.taken < count) {
    std::copy(previous.begin(), previous.end(), samples);
    if (run.fault.empty()) run.fault = "Lesefehler am Druckerport";
  }
  return run;
}
}  // namespace

bool CaptureSamples(Analyzer& a, uint16_t delayCount) {
  // The image starts at offset 0 of the buffer's own paragraph, so the quotient is exact.
  const uint32_t linear = uint32_t{a.captureBufferSegment} * 16 + 0;
  a.state.imageSegment = static_cast<int16_t>(std::nearbyint(linear / 16.0));

  ConventionalMemory& memory = a.pc.memory;
  memory.SetByteAccessSegment(kBlockSegment);  // and it stays there
  memory.PokeWord(kSegmentWord, static_cast<uint16_t>(a.state.imageSegment));
  memory.PokeWord(kReloadWord, delayCount);
  memory.PokeWord(kCountWord, kSamplesPerCapture);
  memory.PokeWord(kPortWord, static_cast<uint16_t>(a.state.inputPort));

  PortBus::SampleRun run = RunSamplingLoop(a.pc);
  if (!run.fault.empty()) {
    a.portFault = std::move(run.fault);
    return false;
  }
  a.portFault.clear();
  a.captureTiming = SampleTiming(std::move(run.marks));
  a.captureTriggered = false;
  return true;
}
