#include "host/sdl_window_system.h"

#include <SDL_syswm.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>

#include "core/failure_text.h"

namespace {
// Xlib's handler may not return: the process ends here.
int OnDisplayLost(Display* display) {
  const std::string line = "lptanalyzer: " + DisplayLostText(DisplayString(display)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

XErrorHandler errorHandlerBefore = nullptr;

int OnDisplayError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;  // a wake-up too late
  return errorHandlerBefore ? errorHandlerBefore(display, error) : 0;
}

bool X11Of(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
}  // namespace

bool WindowSizeOnScreen(SDL_Window* window, int& width, int& height) {
  if (!window) return false;
  SDL_SysWMinfo info;
  if (X11Of(window, info)) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
  }
  SDL_GetWindowSize(window, &width, &height);
  return width > 0 && height > 0;
}

void SetWindowTitle(SDL_Window* window, const std::string& utf8Title) {
  if (!window) return;
  SDL_SysWMinfo info;
  if (!X11Of(window, info)) {
    SDL_SetWindowTitle(window, utf8Title.c_str());
    return;
  }
  // Not through SDL on X11: besides the wrong properties, SDL 2.26 leaks the converted text of a
  // title it cannot convert. Written as SDL writes them where the locale is UTF-8: both properties
  // of type UTF8_STRING.
  Display* display = info.info.x11.display;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8Title.data());
  const int length = static_cast<int>(utf8Title.size());
  for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, property, False), utf8, 8, PropModeReplace,
                    bytes, length);
  }
  XFlush(display);
}

void EndWithOwnWordsWhenTheDisplayGoes() { XSetIOErrorHandler(OnDisplayLost); }

void PassOverLateWakeUps() {
  XErrorHandler before = XSetErrorHandler(OnDisplayError);
  if (before != OnDisplayError) errorHandlerBefore = before;
}
