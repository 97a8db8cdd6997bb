// How long F12 and --vcd take to turn a capture into its dump: a quiet capture (the lines rest),
// a sparse one (one line low for 52 samples, about a bit time at 9600 baud, in every 416) and the worst case, where every line changes at every sample.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/vcd_dump.h"
#include "core/capture_layout.h"

namespace {

std::vector<uint8_t> Image(int kind) {
  std::vector<uint8_t> image(kCaptureImageBytes, 0xF0);
  for (uint32_t i = 0; i < kSampleCount; ++i) {
    uint8_t& s = image[kFirstSampleOffset + i];
    if (kind == 1 && (i / 52) % 8 == 0) s = 0xE0;
    if (kind == 2) s = (i & 1) ? 0xF0 : 0x00;
  }
  return image;
}

// A loaded recording: the samples 2 us apart, as given.
Capture Periodic(int kind) {
  const std::vector<uint8_t> image = Image(kind);
  Capture c;
  c.samples = StatusSamples(image.data() + kFirstSampleOffset, kSampleCount);
  c.timeLine = TimeLine::Periodic(kSampleCount, Duration::Microseconds(2));
  return c;
}

// A capture of this run: measured every 256 samples at about 1.37 us a sample, with the jitter of
// a real clock (a few ns a block), so the dump needs a finer time unit.
Capture Measured(int kind) {
  Capture c = Periodic(kind);
  std::vector<TimeMark> marks;
  for (uint64_t s = 0; s <= kSampleCount; s += 256) {
    const int64_t jitter = static_cast<int64_t>((s * 7919) % 13) - 6;
    marks.push_back({s, Duration::Picoseconds(static_cast<int64_t>(s) * 1370000 + (s ? jitter * 1000 : 0))});
  }
  if (marks.back().sample != kSampleCount) marks.push_back({kSampleCount, Duration::Picoseconds(int64_t{kSampleCount} * 1370000)});
  c.timeLine = TimeLine(marks);
  return c;
}

void BM_WriteVcd(benchmark::State& state) {
  const Capture capture = state.range(1) ? Measured(static_cast<int>(state.range(0)))
                                         : Periodic(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string vcd = WriteVcd(capture, WallTime{2026, 1, 2, 3, 4, 5});
    bytes = vcd.size();
    benchmark::DoNotOptimize(vcd.data());
  }
  state.counters["dump_bytes"] = static_cast<double>(bytes);
}
// Arguments: the kind of capture (quiet, sparse, every sample changing), and 0 for a recording at
// 2 us a sample, 1 for a measured capture.
BENCHMARK(BM_WriteVcd)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
