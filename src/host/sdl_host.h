#pragma once
// The real window: SDL2, 640 x 480 scaled by a whole factor, presented through the window surface
// (no OpenGL, no SDL renderer), the mouse pointer drawn over the picture, Alt+Enter for full screen,
// the beep through SDL audio.
#include <cstdint>
#include <memory>

#include "host/host.h"

struct SDL_Window;

class SdlHost : public Host {
 public:
  // scale 0: the largest whole factor that fits the desktop, at most 2. Throws std::runtime_error
  // (German text, UTF-8) when no window can be opened.
  explicit SdlHost(int scale = 0);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  // The setting LPTANALYZER_SCALE: "1".."4", or 0 (the default) when unset or not one of these.
  static int ScaleFromSetting(const char* setting);

  void Attach(HostClient& client) override;
  uint64_t NowNs() override;
  void SpinUntilNs(uint64_t t) override;
  WallTime LocalTime() override;
  void Service() override;
  void SleepUntilNs(uint64_t t) override;
  void Beep(double hertz, double seconds) override;
  bool MousePresent() override { return true; }
  void Shutdown() override;

  // Presents the rows whose pixels or pointer changed, now, whatever the display rate says
  // (benchmarks and tests; Service presents at display rate by itself).
  void Present();

  // For tests and benchmarks: the window, its scale, and how many presents reached it.
  SDL_Window* Window() const;
  int Scale() const;
  uint64_t PresentCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
