// How long F12 and --vcd take to turn a capture into its dump: a quiet capture (the lines rest),
// a sparse one (one line low for 52 samples, about a bit time at 9600 baud, in every 416) and the worst case, where every line changes at every sample.
#include <benchmark/benchmark.h>

#include <vector>

#include "recording/vcd_writer.h"
#include "analyzer/analyzer.h"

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

void BM_WriteVcd(benchmark::State& state) {
  const std::vector<uint8_t> image = Image(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string vcd = WriteVcd(image.data(), 2, WallTime{2026, 1, 2, 3, 4, 5});
    bytes = vcd.size();
    benchmark::DoNotOptimize(vcd.data());
  }
  state.counters["dump_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteVcd)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
