#include "host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/program_exit.h"
#include "host/quiet_stderr.h"
#include "host/scale_setting.h"
#include "host/sdl_beeper.h"
#include "host/sdl_keys.h"
#include "host/sdl_presenter.h"
#include "host/sdl_window_system.h"
#include "core/stop_request.h"

namespace {
constexpr uint64_t kMsNs = 1000000;
constexpr uint64_t kFrameNs = 1000000000 / 60;  // presents follow the display, at most 60 a second
constexpr int kLargestDefaultScale = 2;
// After Alt+Enter the window manager answers in its own time: the window's real size is asked for
// this long, every kSizePollNs, besides at every size and expose event.
constexpr uint64_t kSizeWatchNs = 2000000000ull;
constexpr uint64_t kSizePollNs = 20 * kMsNs;

int DefaultScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const int fit = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
  return std::clamp(fit, 1, kLargestDefaultScale);
}

// SDL's log lines ("Couldn't connect …") repeat what the program says itself in its own words.
extern "C" void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Failure CannotOpen(int why, std::string display = {}, std::string detail = {}) {
  return Failure{Operation::OpenWindow, why, std::move(display), std::move(detail)};
}

// Why no window opened although SDL's video started or failed: the display the environment names
// does not answer, or none is named. `sdlError` serves for a driver that names no display.
Failure NoDisplay(const std::string& sdlError) {
  const std::string requested = Setting("SDL_VIDEODRIVER");
  if (!requested.empty() && requested != "x11" && requested != "wayland")
    return CannotOpen(refusal::kWindowSystemRefused, {}, sdlError);
  std::vector<std::string> named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (!Setting(variable).empty()) named.push_back(Setting(variable));
  if (named.empty()) return CannotOpen(refusal::kNoDisplayNamed);
  return CannotOpen(refusal::kDisplayNotAnswering, named[0], named.size() > 1 ? named[1] : std::string());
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
  bool videoUp = false;
  bool inputSeen = false;  // an input event was handled since the current sleep began
  uint64_t lastPumpNs = 0;
  uint64_t noticeUntilNs = 0;  // 0: the title is the plain one

  // Full screen: asked for or not, the window's size before it, the size the window really has
  // (as the presenter was told), and until when that size is watched after a toggle.
  bool fullScreen = false;
  int windowedW = 0, windowedH = 0;
  int realW = 0, realH = 0;
  uint64_t watchSizeUntilNs = 0, lastSizeCheckNs = 0;

  // One event into the machine. Returns true for input (keys, mouse, close), which ends a sleep.
  bool Handle(SdlHost& owner, HostClient* client, const SDL_Event& e);
  void Collect(HostClient& client) { presenter->Collect(client.Picture(), client.Pointer()); }
  // Asks the window's real size; a change lays the picture out anew.
  void TakeRealSize();
};

void SdlHost::Impl::TakeRealSize() {
  int w = 0, h = 0;
  if (!window || !presenter || !WindowSizeOnScreen(window, w, h)) return;
  if (w == realW && h == realH) return;
  realW = w;
  realH = h;
  presenter->SetVisibleSize(w, h);
}

Result<std::unique_ptr<SdlHost>> SdlHost::Open(int scale) {
  std::unique_ptr<SdlHost> host(new SdlHost());
  LPT_TRY(host->OpenWindow(scale));
  return host;
}

SdlHost::SdlHost() : impl_(std::make_unique<Impl>()) {}

Result<void> SdlHost::OpenWindow(int scale) {
  // The window surface, not an OpenGL framebuffer: a fraction of the memory and threads.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The process's own handlers (signals/process_signals.h) end it in order at the next service; SDL's
  // would replace them with a close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!LibraryChatterWanted()) SDL_LogSetOutputFunction(DropSdlLog, nullptr);
  PassOverLateWakeUps();
  int started;
  {
    // Looking for a display, SDL tries X11, then Wayland, whose library complains on the terminal
    // about XDG_RUNTIME_DIR when there is none; the program says itself what is missing.
    QuietStderr quiet;
    started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (started != 0) return NoDisplay(SDL_GetError());
  impl_->videoUp = true;
  EndWithOwnWordsWhenTheDisplayGoes();
  // Without a display SDL falls back to a driver without a window; unless asked for by name (the
  // tests and benchmarks do), the program would run unseen and never end.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(requested && driver == requested)) {
    Shutdown();
    return NoDisplay("");
  }
  impl_->scale = scale >= kSmallestScale && scale <= kLargestScale ? scale : DefaultScale();
  impl_->window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kScreenWidth * impl_->scale, kScreenHeight * impl_->scale, 0);
  if (!impl_->window) {
    const std::string reason = SDL_GetError();
    Shutdown();
    return CannotOpen(refusal::kWindowSystemRefused, {}, reason);
  }
  SDL_ShowCursor(SDL_DISABLE);  // the host draws the driver's arrow itself
  SDL_StartTextInput();
  impl_->presenter = std::make_unique<SdlPresenter>(impl_->window);
  impl_->TakeRealSize();
  // A black picture at once, so the window is there before the program has drawn anything.
  impl_->presenter->Present();
  return {};
}

SdlHost::~SdlHost() { Shutdown(); }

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

// Called by the threads that read the port too: it touches nothing of SDL's.
void SdlHost::RestUntilNs(uint64_t t) {
  std::this_thread::sleep_until(impl_->start + std::chrono::nanoseconds(t));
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
    if (impl_->Handle(*this, client_, e)) impl_->inputSeen = true;
  }
  if (impl_->quitRequested) EndProgram(0);
  EndProgramOnStopSignal();
  if (impl_->noticeUntilNs != 0 && now >= impl_->noticeUntilNs) {
    impl_->noticeUntilNs = 0;
    SetWindowTitle(impl_->window, kTitle);
  }
  if (now < impl_->watchSizeUntilNs && now - impl_->lastSizeCheckNs >= kSizePollNs) {
    impl_->lastSizeCheckNs = now;
    impl_->TakeRealSize();
  }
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
    if (impl_->noticeUntilNs != 0) wake = std::min(wake, impl_->noticeUntilNs);
    if (now < impl_->watchSizeUntilNs) wake = std::min(wake, impl_->lastSizeCheckNs + kSizePollNs);
    if (wake <= now) continue;
    // The event wait counts whole milliseconds: rounded up, a wake comes at most 1 ms late, and the
    // rest of a millisecond is never spun away.
    const auto waitMs = static_cast<int>((wake - now + kMsNs - 1) / kMsNs);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, waitMs) && impl_->Handle(*this, client_, e)) {
      impl_->inputSeen = true;
    }
  }
}

void SdlHost::Beep(double hertz, double seconds) { impl_->beeper.Beep(hertz, seconds); }

void SdlHost::ShowNotice(std::string utf8Text, bool onTerminal) {
  if (onTerminal) std::cerr << "lptanalyzer: " << utf8Text << std::endl;
  if (!impl_->window) return;
  SetWindowTitle(impl_->window, std::string(kTitle) + " – " + utf8Text);
  impl_->noticeUntilNs = std::max<uint64_t>(NowNs() + kNoticeNs, 1);
}

void SdlHost::ToggleFullScreen() {
  Impl& host = *impl_;
  if (!host.window) return;
  if (!host.fullScreen) {
    SDL_GetWindowSize(host.window, &host.windowedW, &host.windowedH);
    if (SDL_SetWindowFullscreen(host.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;  // refused: as it was
    host.fullScreen = true;
  } else {
    SDL_SetWindowFullscreen(host.window, 0);
    // Where the full screen was never granted, SDL keeps the desktop's size as the window's:
    // the size of before is given back by hand, so that SDL's idea and the window agree again.
    SDL_SetWindowSize(host.window, host.windowedW, host.windowedH);
    host.fullScreen = false;
  }
  // The surface has a new size now; the window gets its own when the window manager (if any)
  // has answered: it is asked now and for a while.
  if (host.presenter) host.presenter->SurfaceLost();
  host.lastSizeCheckNs = NowNs();
  host.watchSizeUntilNs = host.lastSizeCheckNs + kSizeWatchNs;
  host.TakeRealSize();
}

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
bool SdlHost::FullScreen() const { return impl_->fullScreen; }
uint64_t SdlHost::PresentCount() const { return impl_->presents; }

bool SdlHost::Impl::Handle(SdlHost& owner, HostClient* client, const SDL_Event& e) {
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
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          if (host.presenter) host.presenter->SurfaceLost();
          host.TakeRealSize();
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
        if (!e.key.repeat) owner.ToggleFullScreen();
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
