// One present of a wholly changed frame by the SDL host: the palette lookup, the whole-factor
// scaling into the window surface, and the surface update (SDL's offscreen video driver).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/failure_text.h"
#include "host/sdl_host.h"
#include "pc/machine.h"

namespace {
void BM_SdlPresentChangedFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Result<std::unique_ptr<SdlHost>> opened = SdlHost::Open(static_cast<int>(state.range(0)));
  if (!opened) {
    state.SkipWithError(FailureText(opened.WhatFailed()).c_str());
    return;
  }
  SdlHost& host = **opened;
  Machine pc{host};
  // A frame of stripes in all 16 colours, and a second that differs from it in every row.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) pc.screen.SetPixel(x, y, static_cast<uint8_t>((x / 8 + y) & 15));
  }
  host.Present();
  uint8_t shift = 0;
  for (auto _ : state) {
    shift = static_cast<uint8_t>(shift ^ 1);
    for (int y = 0; y < kScreenHeight; ++y) pc.screen.SetPixel(0, y, static_cast<uint8_t>(y + shift));
    host.Present();
  }
  state.SetLabel("scale " + std::to_string(host.Scale()) + ", " + std::to_string(host.PresentCount()) + " presents");
}
BENCHMARK(BM_SdlPresentChangedFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}  // namespace
