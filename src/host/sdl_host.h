#pragma once
// The real window: SDL2, 640 x 480 scaled by a whole factor, presented through the window surface
// (no OpenGL, no SDL renderer), the mouse pointer drawn over the picture, Alt+Enter for full screen,
// notices in the window's title, the beep through SDL audio.
#include <cstdint>
#include <memory>

#include "core/failure.h"
#include "host/host.h"

struct SDL_Window;

class SdlHost : public Host {
 public:
  // The window's title when no notice is shown, and how long a notice stays.
  static constexpr const char* kTitle = "lptanalyzer";
  static constexpr uint64_t kNoticeNs = 4000000000ull;

  // Opens the window; scale 0: the largest whole factor that fits the desktop, at most 2
  // (host/scale_setting.h). The failure (OpenWindow) names the display that does not answer, or
  // says that none is set, or gives SDL's own reason.
  static Result<std::unique_ptr<SdlHost>> Open(int scale = 0);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void Attach(HostClient& client) override;
  uint64_t NowNs() override;
  void SpinUntilNs(uint64_t t) override;
  void RestUntilNs(uint64_t t) override;
  WallTime LocalTime() override;
  void Service() override;
  void SleepUntilNs(uint64_t t) override;
  void Beep(double hertz, double seconds) override;
  bool MousePresent() override { return true; }
  // The title becomes "lptanalyzer – TEXT" for kNoticeNs, then "lptanalyzer" again; the terminal
  // gets "lptanalyzer: TEXT".
  void ShowNotice(std::string utf8Text, bool onTerminal = true) override;
  void Shutdown() override;

  // Alt+Enter: full screen where the system grants it, and back to the window as it was. The
  // picture always takes the scale that fits the size the window really has.
  void ToggleFullScreen();

  // Presents the rows whose pixels or pointer changed, now, whatever the display rate says
  // (benchmarks and tests; Service presents at display rate by itself).
  void Present();

  // For tests and benchmarks: the window, its scale, whether full screen was asked for, and how
  // many presents reached it.
  SDL_Window* Window() const;
  int Scale() const;
  bool FullScreen() const;
  uint64_t PresentCount() const;

 private:
  SdlHost();
  Result<void> OpenWindow(int scale);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
