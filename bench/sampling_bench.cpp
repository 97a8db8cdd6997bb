// The sampling loop: its own cost per sample on a source that costs next to nothing (a byte in
// memory, read as a port would be, once per sample), with a clock reading every block of 256
// reads (a fast source) and with one after every read (a slow source: its stamp); the stamp's cost
// against a read that takes as long as a port's (1.37 us); and the signal generator's pace on the
// real clock (one read every 2 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "ports/port_source_base.h"
#include "ports/signal_generator.h"
#include "ports/steady_clock.h"

namespace {
constexpr uint32_t kSamples = 64896;

template <bool kEveryRead>
class InMemorySource : public PortSourceBase<InMemorySource<kEveryRead>> {
 public:
  static constexpr bool kStamped = kEveryRead;
  uint8_t ReadStatus() { return line; }
  std::string Name() const override { return "Speicher"; }
  volatile uint8_t line = 0x5A;
};

// A read that takes as long as a port's bus cycle through ppdev: a spin on the monotonic clock.
template <bool kEveryRead>
class SlowSource : public PortSourceBase<SlowSource<kEveryRead>> {
 public:
  static constexpr bool kStamped = kEveryRead;
  explicit SlowSource(SteadyClock& clock) : clock_(clock) {}
  uint8_t ReadStatus() {
    clock_.SpinUntilNs(clock_.NowNs() + 1370);
    return 0x5A;
  }
  std::string Name() const override { return "Langsam"; }

 private:
  SteadyClock& clock_;
};

// Reported in nanoseconds a sample (the runner's column).
benchmark::Counter NsPerSample(double samplesPerIteration) {
  return benchmark::Counter(samplesPerIteration * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One capture through the virtual entry, as the sampler calls it: one call per run, not per sample.
void Capture(PortSource& source, SteadyClock& clock, std::vector<PortSample>& samples, uint16_t delayCount,
             std::vector<TimeMark>& marks) {
  marks.clear();
  std::optional<uint64_t> origin;
  SampleRequest request;
  request.dst = samples.data();
  request.count = static_cast<uint32_t>(samples.size());
  request.countdownSteps = CountdownSteps(delayCount);
  request.clock = &clock;
  request.origin = &origin;
  request.marks = &marks;
  SampleRun run = source.Sample(request);
  benchmark::DoNotOptimize(run.taken);
  PortSample* written = samples.data();
  benchmark::DoNotOptimize(written);
  benchmark::ClobberMemory();
}

template <bool kEveryRead>
void BM_SamplingLoopInMemory(benchmark::State& state) {
  const auto delayCount = static_cast<uint16_t>(state.range(0));
  InMemorySource<kEveryRead> source;
  SteadyClock clock;
  std::vector<PortSample> samples(kSamples);
  std::vector<TimeMark> marks;
  marks.reserve(kSamples + 1);
  for (auto _ : state) Capture(source, clock, samples, delayCount, marks);
  state.counters["ns_per_sample"] = NsPerSample(kSamples);
  if (!kEveryRead && delayCount == 2) state.SetLabel("goal: under 5 ns a sample");
  if (kEveryRead) state.SetLabel("the difference to the block loop is one stamp");
}
// Delay counts 1 and 2 as the program uses them; larger ones show that the countdown is really
// counted (the time grows with it) rather than folded away by the compiler.
BENCHMARK(BM_SamplingLoopInMemory<false>)->Name("BM_BlockStampedLoopInMemory")->Arg(1)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_SamplingLoopInMemory<true>)->Name("BM_ReadStampedLoopInMemory")->Arg(1)->Arg(2);

// A slow source, stamped every read or (for the comparison only) every block: the stamp's share of
// a 1.37 us read (goal: at most 3 %).
template <bool kEveryRead>
void BM_SlowRead(benchmark::State& state) {
  SteadyClock clock;
  SlowSource<kEveryRead> source(clock);
  std::vector<PortSample> samples(4096);
  std::vector<TimeMark> marks;
  marks.reserve(samples.size() + 1);
  for (auto _ : state) Capture(source, clock, samples, 2, marks);
  state.counters["ns_per_sample"] = NsPerSample(static_cast<double>(samples.size()));
}
BENCHMARK(BM_SlowRead<false>)->Name("BM_SlowReadBlockStamped")->UseRealTime();
BENCHMARK(BM_SlowRead<true>)->Name("BM_SlowReadEveryReadStamped")->UseRealTime();

void BM_SignalGeneratorPacedRead(benchmark::State& state) {
  SteadyClock clock;
  SignalGenerator generator(clock);
  std::vector<PortSample> samples(4096);
  std::vector<TimeMark> marks;
  marks.reserve(samples.size() + 1);
  for (auto _ : state) Capture(generator, clock, samples, 2, marks);
  state.counters["ns_per_sample"] = NsPerSample(static_cast<double>(samples.size()));
  state.SetLabel("goal: 2000 ns a read");
}
BENCHMARK(BM_SignalGeneratorPacedRead)->UseRealTime();

}  // namespace
