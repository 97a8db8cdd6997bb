// The capture without a window on the unpaced signal generator (LPTANALYZER_PORT=sim:0, a clock
// read every read): what sampling, change encoding and writing a dump to disk cost a sample, and
// how the rate of the whole pipeline compares with the bare sampling loop over the same source
// (goal: at least 0.95 of it).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "capture/sampler.h"
#include "capture/stream_capture.h"
#include "files/output_target.h"
#include "ports/signal_generator.h"
#include "ports/steady_clock.h"
#include "capture/vcd_capture_sink.h"
#include "core/failure_text.h"

namespace {
constexpr uint64_t kSamples = 20000000;

// The bare loop: the source's own sampling loop into one buffer, chunk after chunk, nothing else.
double BareNsPerSample(uint64_t samples) {
  SteadyClock clock;
  SignalGenerator generator(clock, Duration());
  Sampler sampler(generator, clock, kStatusRegisterOnly, CountdownSteps(2));
  auto chunk = std::make_unique<SampleChunk>();
  const uint64_t start = clock.NowNs();
  while (sampler.Taken() < samples) {
    sampler.Step(*chunk, kChunkSamples);
    benchmark::DoNotOptimize(chunk->samples.data());
  }
  return static_cast<double>(clock.NowNs() - start) / static_cast<double>(sampler.Taken());
}

// The whole pipeline into a dump on disk; the rate is the sampler's (samples over the measured
// sampling time), as the program reports it.
double PipelineNsPerSample(uint64_t samples, uint64_t& lost, size_t& bytes) {
  SteadyClock clock;
  SignalGenerator generator(clock, Duration());
  const std::string path = "/tmp/lpt-stream-bench-" + std::to_string(getpid()) + ".vcd";
  Result<OutputTarget> target = OutputTarget::Open(path, std::nullopt);
  if (!target) return 0;
  bytes = 0;
  VcdCaptureSink sink(
      [&](std::string_view text) {
        bytes += text.size();
        return target->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      },
      WallTime{2026, 1, 1, 0, 0, 0});
  StreamCaptureSettings settings;
  settings.limits.samples = samples;
  std::atomic<int> never{0};
  const SamplingOutcome r = RunStreamCapture(generator, clock, sink, settings, never, nullptr);
  const Result<void> committed = target->Commit();
  unlink(path.c_str());
  // A dump that did not reach the disk whole measured no pipeline.
  if (!committed.ok()) {
    std::fprintf(stderr, "%s\n", FailureText(committed.WhatFailed()).c_str());
    return std::nan("");
  }
  lost = r.lostInAll;
  return static_cast<double>(r.sampling.Picoseconds()) / 1000.0 / static_cast<double>(r.taken);
}

// Bare and pipeline in turn in each iteration, so that both see the same machine.
void BM_StreamCaptureAgainstBareLoop(benchmark::State& state) {
  double bare = 0, pipeline = 0;
  uint64_t lostAll = 0;
  size_t bytes = 0;
  int runs = 0;
  for (auto _ : state) {
    bare += BareNsPerSample(kSamples);
    uint64_t lost = 0;
    pipeline += PipelineNsPerSample(kSamples, lost, bytes);
    lostAll += lost;
    ++runs;
  }
  state.counters["bare_ns_per_sample"] = bare / runs;
  state.counters["pipeline_ns_per_sample"] = pipeline / runs;
  state.counters["rate_ratio"] = bare / pipeline;
  state.counters["lost_samples"] = static_cast<double>(lostAll);
  state.counters["vcd_bytes"] = static_cast<double>(bytes);
  state.SetLabel("goal: rate_ratio >= 0.95");
}
BENCHMARK(BM_StreamCaptureAgainstBareLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The writer's side alone: change encoding of generator-like samples (a burst's changes in a
// long rest) per sample, without sampling and without the disk.
void BM_VcdChangeEncodingPerSample(benchmark::State& state) {
  SteadyClock clock;
  SignalGenerator generator(clock, Duration::Nanoseconds(40));
  std::vector<PortSample> samples(1 << 20);
  std::vector<TimeMark> marks;
  std::optional<uint64_t> origin;
  SampleRequest request;
  request.dst = samples.data();
  request.count = static_cast<uint32_t>(samples.size());
  request.clock = &clock;
  request.origin = &origin;
  request.marks = &marks;
  if (generator.Sample(request).taken != samples.size()) {
    state.SkipWithError("the generator took fewer samples than asked");
    return;
  }
  std::string text;
  for (auto _ : state) {
    text.clear();
    VcdChangeEncoder changes(1000, LineSelection::Screen());
    changes.Append(text, {samples, TimeLineView(marks)});
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(samples.size()) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VcdChangeEncodingPerSample);
}  // namespace
