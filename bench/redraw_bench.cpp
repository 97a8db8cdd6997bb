// One full redraw of the analyser screen into the framebuffer: clear, title and frame, the 5,120
// trace columns, labels and panel grid.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/headless_host.h"
#include "pc/machine.h"
#include "analyzer/analyzer.h"
#include "shell/redraw_screen.h"

namespace {

struct RedrawSetup {
  HeadlessHost host;
  Machine pc{host};
  Analyzer a{pc};

  RedrawSetup() {
    a.captureBufferSegment = pc.memory.AllocateParagraphs(kCaptureBufferBytes / 16 + 1);
    a.state.inputPort = 0x379;
    a.state.timePerSample = Duration::Microseconds(2);
    a.state.stride = 1;
    a.state.markerSlot = 16;
    a.state.imageSegment = static_cast<int16_t>(a.captureBufferSegment);
    a.state.titleLine = "Logikanalysator - Messung";
    // Busy traces: every channel changes often, so most columns draw bars.
    uint8_t* image = a.CaptureImage();
    uint32_t x = 12345;
    for (uint32_t i = kFirstSampleOffset; i < kFirstSampleOffset + kSampleCount; ++i) {
      x = x * 1103515245u + 12345u;
      image[i] = static_cast<uint8_t>((x >> 16) & 0xF0);
    }
    pc.console.EnterGraphicsMode();
    pc.mouse.Reset();
  }
};

void BM_RedrawScreen(benchmark::State& state) {
  RedrawSetup s;
  for (auto _ : state) {
    RedrawScreen(s.a);
    s.pc.mouse.HidePointer();  // as the main loop does before the next command
    benchmark::DoNotOptimize(s.pc.screen.Data());
  }
}
BENCHMARK(BM_RedrawScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
