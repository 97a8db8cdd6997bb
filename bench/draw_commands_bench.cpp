// Cost of one drawing-command string of each kind the program draws, of a redraw's worth of trace
// strings, and of printing text on the graphics screen.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "host/headless_host.h"
#include "pc/machine.h"

namespace {

struct Bench {
  Bench() { pc.console.EnterGraphicsMode(); }
  HeadlessHost host;
  Machine pc{host};
};

void DrawOne(benchmark::State& state, std::string_view commands, int x, int y) {
  Bench b;
  for (auto _ : state) {
    b.pc.pen.penX = static_cast<int16_t>(x);
    b.pc.pen.penY = static_cast<int16_t>(y);
    b.pc.pen.DrawCommands(commands);
    benchmark::DoNotOptimize(b.pc.screen.Data());
  }
}

BENCHMARK_CAPTURE(DrawOne, TitleFrame, "c3 bm50,16 r540 u16 l540 d16", 0, 0);
BENCHMARK_CAPTURE(DrawOne, MarkerLine, "c7d9u40d31", 300, 200);
BENCHMARK_CAPTURE(DrawOne, ShortTick, "c2 d5 u5", 300, 200);
BENCHMARK_CAPTURE(DrawOne, LongTick, "c2 d9 u9", 300, 200);
BENCHMARK_CAPTURE(DrawOne, Bar, "c1u5", 300, 200);
BENCHMARK_CAPTURE(DrawOne, LowChannel, "bu5", 300, 200);
BENCHMARK_CAPTURE(DrawOne, PanelFrame, "c7 bm0,410 r500 d60 l500 u60", 0, 0);
BENCHMARK_CAPTURE(DrawOne, PanelMiddleLine, "bm0,440 r500 bm0,470", 0, 0);
BENCHMARK_CAPTURE(DrawOne, PanelDividers, "u60r50d60r50u60r50d60r50u60r50d60r50u60r50d60r50u60r50d60r50u60", 0,
                  470);

// What a full redraw asks of the pen: for each of the 5,120 trace positions a point and four channel
// strings (bar or blank step), about 25,000 strings in all.
void TraceColumns(benchmark::State& state) {
  Bench b;
  static constexpr std::string_view kBars[4] = {"c1u5", "c2u5", "c3u5", "c4u5"};
  for (auto _ : state) {
    for (int position = 0; position < 5120; ++position) {
      const int x = position % 640, y = 50 * (position / 640 + 1);
      b.pc.pen.PlotPoint(x, y, 2);
      for (int channel = 0; channel < 4; ++channel)
        b.pc.pen.DrawCommands(((position >> channel) & 1) ? kBars[channel] : std::string_view("bu5"));
    }
    benchmark::DoNotOptimize(b.pc.screen.Data());
  }
  state.SetItemsProcessed(state.iterations() * 5120 * 4);
}
BENCHMARK(TraceColumns)->Unit(benchmark::kMicrosecond);

void PrintShortText(benchmark::State& state) {
  Bench b;
  b.pc.console.SetColours(12);
  for (auto _ : state) {
    b.pc.console.Locate(29, 64);
    b.pc.console.PrintText(" RAST+ ");
  }
}
BENCHMARK(PrintShortText);

void PrintNumber(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.pc.console.Locate(29, 64);
    b.pc.console.PrintNumber(-1234567);
  }
}
BENCHMARK(PrintNumber);

void PrintFullRow(benchmark::State& state) {
  Bench b;
  const std::string row(80, 'W');
  for (auto _ : state) {
    b.pc.console.Locate(1, 1);
    b.pc.console.PrintText(row);
  }
}
BENCHMARK(PrintFullRow);

void ScrollRegion(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.pc.console.Scroll();
    benchmark::DoNotOptimize(b.pc.screen.Data());
  }
}
BENCHMARK(ScrollRegion);

}  // namespace
