// The sampling loop: its own cost per sample on a source that costs next to nothing (a byte in
// memory, read as a port would be, once per sample), and the signal generator's pace on the real
// clock (one read every 2 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/clock.h"
#include "ports/signal_generator.h"
#include "ports/status_source.h"

namespace {
constexpr uint32_t kSamples = 64896;

class InMemorySource : public StatusSourceBase<InMemorySource> {
 public:
  uint8_t ReadStatus() { return line; }
  std::string Name() const override { return "Speicher"; }
  volatile uint8_t line = 0x5A;
};

class SteadyClock : public Clock {
 public:
  uint64_t NowNs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  void SpinUntilNs(uint64_t t) override {
    while (NowNs() < t) {
    }
  }
};

// Reported in nanoseconds a sample (the runner's column).
benchmark::Counter NsPerSample(double samplesPerIteration) {
  return benchmark::Counter(samplesPerIteration * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SamplingLoopInMemory(benchmark::State& state) {
  const auto reload = static_cast<uint16_t>(state.range(0));
  InMemorySource source;
  SteadyClock clock;
  std::vector<uint8_t> image(kSamples);
  std::vector<TimeMark> marks;
  for (auto _ : state) {
    marks.clear();
    // Through the virtual entry, as the port bus calls it: one call per capture, not per sample,
    // with the clock read around every block.
    static_cast<StatusSource&>(source).Sample(image.data(), kSamples, reload, clock, marks);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sample"] = NsPerSample(kSamples);
  if (reload == 2) state.SetLabel("goal: under 5 ns a sample");
}
// Delay counts 1 and 2 as the program uses them; larger ones show that the countdown is really
// counted (the time grows with it) rather than folded away by the compiler.
BENCHMARK(BM_SamplingLoopInMemory)->Arg(1)->Arg(2)->Arg(16)->Arg(256);

// The same loop without the block timing: the difference to the one above is what timing every
// capture costs (goal: at most 0.5 ns a sample).
void BM_SamplingLoopInMemoryUntimed(benchmark::State& state) {
  const auto reload = static_cast<uint16_t>(state.range(0));
  InMemorySource source;
  std::vector<uint8_t> image(kSamples);
  for (auto _ : state) {
    SampleLoop(source, image.data(), kSamples, reload);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sample"] = NsPerSample(kSamples);
}
BENCHMARK(BM_SamplingLoopInMemoryUntimed)->Arg(1)->Arg(2);

void BM_SignalGeneratorPacedRead(benchmark::State& state) {
  SteadyClock clock;
  SignalGenerator generator(clock);
  constexpr uint32_t kReads = 4096;
  std::vector<uint8_t> samples(kReads);
  std::vector<TimeMark> marks;
  for (auto _ : state) {
    marks.clear();
    generator.Sample(samples.data(), kReads, 2, clock, marks);
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["ns_per_sample"] = NsPerSample(kReads);
  state.SetLabel("goal: 2000 ns a read");
}
BENCHMARK(BM_SignalGeneratorPacedRead)->UseRealTime();

}  // namespace
