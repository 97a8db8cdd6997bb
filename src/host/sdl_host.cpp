#include "host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "host/sdl_beeper.h"
#include "host/sdl_keys.h"
#include "host/sdl_presenter.h"
#include "core/program_exit.h"

namespace {
constexpr uint64_t kMsNs = 1000000;
constexpr uint64_t kFrameNs = 1000000000 / 60;  // presents follow the display, at most 60 a second
constexpr int kLargestDefaultScale = 2;

int DefaultScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const int fit = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
  return std::clamp(fit, 1, kLargestDefaultScale);
}
}  // namespace

struct SdlHost::Impl {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  SDL_Window* window = nullptr;
  int scale = 1;
  std::unique_ptr<SdlPresenter> presenter;
  SdlBeeper beeper;
  uint64_t lastPresentNs = 0;
  bool presentedOnce = false;
  uint64_t presents = 0;
  bool quitRequested = false;
  bool fullScreen = false;
  bool videoUp = false;
  bool inputSeen = false;
  uint64_t lastPumpNs = 0;  // an input event was handled since the current sleep began

  // One event into the machine. Returns true for input (keys, mouse, close), which ends a sleep.
  bool Handle(HostClient* client, const SDL_Event& e);
  void Collect(HostClient& client) { presenter->Collect(client.Picture(), client.Pointer()); }
};

SdlHost::SdlHost(int scale) : impl_(std::make_unique<Impl>()) {
  // The window surface, not an OpenGL framebuffer: a fraction of the memory and threads.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM keep their ordinary effect: SDL would turn them into a close request that a
  // capture in progress (no host service) could not see for a long while.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("Das Fenster lässt sich nicht öffnen: ") + SDL_GetError());
  }
  impl_->videoUp = true;
  // Without a display SDL falls back to a driver without a window; unless asked for by name (the
  // tests and benchmarks do), the program would run unseen and never end.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(requested && driver == requested)) {
    Shutdown();
    throw std::runtime_error(
        "Das Fenster lässt sich nicht öffnen: kein Bildschirm (DISPLAY oder WAYLAND_DISPLAY fehlt)");
  }
  impl_->scale = scale >= 1 && scale <= 4 ? scale : DefaultScale();
  impl_->window = SDL_CreateWindow("lptanalyzer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kScreenWidth * impl_->scale, kScreenHeight * impl_->scale, 0);
  if (!impl_->window) {
    const std::string reason = SDL_GetError();
    Shutdown();
    throw std::runtime_error("Das Fenster lässt sich nicht öffnen: " + reason);
  }
  SDL_ShowCursor(SDL_DISABLE);  // the host draws the driver's arrow itself
  SDL_StartTextInput();
  impl_->presenter = std::make_unique<SdlPresenter>(impl_->window);
  // A black picture at once, so the window is there before the program has drawn anything.
  impl_->presenter->Present();
}

SdlHost::~SdlHost() { Shutdown(); }

int SdlHost::ScaleFromSetting(const char* setting) {
  if (!setting) return 0;
  const std::string s = setting;
  if (s.size() == 1 && s[0] >= '1' && s[0] <= '4') return s[0] - '0';
  return 0;
}

void SdlHost::Attach(HostClient& client) {
  Host::Attach(client);
  Present();
}

uint64_t SdlHost::NowNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - impl_->start).count());
}

void SdlHost::SpinUntilNs(uint64_t t) {
  while (NowNs() < t) {
  }
}

WallTime SdlHost::LocalTime() {
  return LocalWallTime(std::time(nullptr));
}

namespace {
uint16_t ButtonMask(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}
}  // namespace

void SdlHost::Service() {
  // The program serves the host in bursts (a poll of the mouse, then of the keys, then a wait);
  // asking the display server more than once a millisecond finds nothing new and only costs time.
  const uint64_t now = NowNs();
  if (impl_->window && (impl_->lastPumpNs == 0 || now - impl_->lastPumpNs >= kMsNs)) {
    SDL_PumpEvents();
    impl_->lastPumpNs = now;
  }
  SDL_Event e;
  while (impl_->window && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (impl_->Handle(client_, e)) impl_->inputSeen = true;
  }
  if (impl_->quitRequested) EndProgram(0);
  if (!client_ || !impl_->presenter) return;
  impl_->Collect(*client_);
  if (impl_->presenter->Pending() && (!impl_->presentedOnce || now >= impl_->lastPresentNs + kFrameNs)) Present();
}

void SdlHost::SleepUntilNs(uint64_t t) {
  impl_->inputSeen = false;
  for (;;) {
    Service();  // input already waiting ends the sleep at once, as input arriving during it does
    const uint64_t now = NowNs();
    if (now >= t || impl_->inputSeen) return;
    uint64_t wake = t;
    if (impl_->presenter && impl_->presenter->Pending()) wake = std::min(wake, impl_->lastPresentNs + kFrameNs);
    if (wake <= now) continue;
    // The event wait counts whole milliseconds: rounded up, a wake comes at most 1 ms late, and the
    // rest of a millisecond is never spun away.
    const auto waitMs = static_cast<int>((wake - now + kMsNs - 1) / kMsNs);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, waitMs) && impl_->Handle(client_, e)) {
      impl_->inputSeen = true;
    }
  }
}

void SdlHost::Beep(double hertz, double seconds) { impl_->beeper.Beep(hertz, seconds); }

void SdlHost::Shutdown() {
  impl_->beeper.Close();
  impl_->presenter.reset();
  if (impl_->window) {
    SDL_DestroyWindow(impl_->window);
    impl_->window = nullptr;
  }
  if (impl_->videoUp) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    impl_->videoUp = false;
  }
}

void SdlHost::Present() {
  if (!impl_->presenter) return;
  if (client_) impl_->Collect(*client_);
  if (impl_->presenter->Present()) {
    ++impl_->presents;
    impl_->presentedOnce = true;
    impl_->lastPresentNs = NowNs();
  }
}

SDL_Window* SdlHost::Window() const { return impl_->window; }
int SdlHost::Scale() const { return impl_->presenter ? impl_->presenter->DrawScale() : impl_->scale; }
uint64_t SdlHost::PresentCount() const { return impl_->presents; }

bool SdlHost::Impl::Handle(HostClient* client, const SDL_Event& e) {
  Impl& host = *this;
  switch (e.type) {
    case SDL_QUIT:
      host.quitRequested = true;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: host.quitRequested = true; return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          if (host.presenter) host.presenter->SurfaceLost();
          return false;
        default: return false;
      }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!client || !host.presenter) return true;
      const int wx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      const int wy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      int x, y;
      host.presenter->WindowToScreen(wx, wy, x, y);
      client->PointerMoved(x, y);
      if (e.type != SDL_MOUSEMOTION) {
        const uint16_t mask = ButtonMask(e.button.button);
        if (mask) client->ButtonChanged(mask, e.type == SDL_MOUSEBUTTONDOWN);
      }
      return true;
    }
    case SDL_TEXTINPUT:
      if (client) client->TextTyped(e.text.text);
      return true;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if (k.scancode == SDL_SCANCODE_RETURN && (k.mod & KMOD_ALT)) {
        if (!e.key.repeat) {
          host.fullScreen = !host.fullScreen;
          SDL_SetWindowFullscreen(host.window, host.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
          if (host.presenter) host.presenter->SurfaceLost();
        }
        return true;
      }
      const auto key = PcKeyOf(k);
      // Held down, Print Screen and F12 answer once, not at the typematic rate.
      const bool systemKey = key && key->code == 0 && (key->scan == ScanCode::kPrintScreen || key->scan == ScanCode::kF12);
      if (systemKey && e.key.repeat) return true;
      if (client && key) client->KeyPressed(*key);
      return true;
    }
    default:
      return false;
  }
}
