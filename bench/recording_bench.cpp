// One save and one load of a whole recording, in a temporary directory: the file commands' cost
// without the dialogue (atomic replacement with fsync on save, the directory lookup on both).
#include <optional>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/headless_host.h"
#include "pc/machine.h"
#include "recording/recording_file.h"
#include "analyzer/analyzer.h"

namespace {

struct BenchDirectory {
  BenchDirectory() : previous(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lpt-bench.XXXXXX").string();
    // mkdtemp replaces the six X in the buffer itself, so path takes the finished name only after
    // the call succeeded.
    if (mkdtemp(pattern.data())) path = pattern;
    // The working directory belongs to the whole process; changing it lets the benchmarks pass
    // bare file names.
    std::filesystem::current_path(path);
  }
  ~BenchDirectory() {
    // Leave the directory before deleting it, so the process never stands in a removed one.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
  std::filesystem::path previous, path;
};

struct BenchMachine {
  BenchMachine() {
    // A paragraph is 16 bytes; the extra one covers the remainder the division drops (100 bytes
    // would give 6 + 1 = 7).
    a.captureBufferSegment = pc.memory.AllocateParagraphs(kCaptureBufferBytes / 16 + 1);
    a.state.imageSegment = static_cast<int16_t>(a.captureBufferSegment);
    pc.memory.SetByteAccessSegment(a.captureBufferSegment);
    uint8_t* image = a.CaptureImage();
    // 31 is odd, so the low byte runs through all 256 values before repeating: 0, 31, 62, and at i
    // = 9, 279 - 256 = 23.
    for (uint32_t i = 0; i < kCaptureImageBytes; ++i) image[i] = static_cast<uint8_t>(i * 31);
  }
  HeadlessHost host;
  Machine pc{host};
  Analyzer a{pc};
};

void BM_SaveRecording(benchmark::State& state) {
  BenchDirectory dir;
  BenchMachine m;
  for (auto _ : state) {
    if (WriteRecording(m.a, "bench.log") != 0) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRecordingFileBytes));
}
BENCHMARK(BM_SaveRecording)->Unit(benchmark::kMillisecond);

void BM_LoadRecording(benchmark::State& state) {
  BenchDirectory dir;
  BenchMachine m;
  // Saved once before the timed loop, so the write is not measured; after a failure here the loop
  // body does not run.
  if (WriteRecording(m.a, "bench.log") != 0) state.SkipWithError("save failed");
  std::optional<std::string> shortfall;
  for (auto _ : state) {
    // Spelt in capitals, unlike the save: both names must lead to the same file, or the run is
    // reported as failed.
    if (ReadRecording(m.a, "BENCH.LOG", shortfall) != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRecordingFileBytes));
}
BENCHMARK(BM_LoadRecording)->Unit(benchmark::kMicrosecond);

}  // namespace
