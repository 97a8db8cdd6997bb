#pragma once
// The real window: SDL2, 640 x 480 scaled by a whole factor, presented through the window surface
// (no OpenGL, no SDL renderer), the mouse pointer drawn over the picture, Alt+Enter for full screen,
// the beep through SDL audio.
#include <cstdint>
#include <memory>

#include "platform/host.h"

class SdlHost : public Host {
 public:
  // scale 0: the largest whole factor that fits the desktop, at most 2 (LPTANALYZER_SCALE 1..4
  // overrides it). Throws std::runtime_error (German text) when no window can be opened.
  explicit SdlHost(int scale = 0);
  ~SdlHost() override;

  uint64_t NowNs() override;
  void SpinUntilNs(uint64_t t) override;
  WallTime LocalTime() override;
  void Service() override;
  void SleepUntilNs(uint64_t t) override;
  void Beep(double hertz, double seconds) override;
  bool MousePresent() override { return true; }
  void Shutdown() override;

  // Presents the framebuffer now if it changed (used by benchmarks and after start-up).
  void Present();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
