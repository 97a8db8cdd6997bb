// Xlib's errors as the window takes them: only SDL's wake-up that comes too late is passed over.
#include <gtest/gtest.h>

#include <vector>

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include "host/sdl_window_system.h"
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {
std::vector<std::pair<int, int>> passedOn;  // (error code, request code) that reached the handler before

int Recorder(Display*, XErrorEvent* error) {
  passedOn.emplace_back(error->error_code, error->request_code);
  return 0;
}

TEST(DisplayErrors, OnlyABadWindowOfASentEventIsPassedOver) {
  XErrorHandler original = XSetErrorHandler(Recorder);
  PassOverLateWakeUps();
  XErrorHandler installed = XSetErrorHandler(original);
  ASSERT_NE(installed, Recorder);

  struct Case {
    int errorCode, requestCode;
    bool passedOver;
  };
  const Case cases[] = {
      {BadWindow, X_SendEvent, true},             // SDL's wake-up to a window already gone
      {BadWindow, X_GetWindowAttributes, false},  // the window's own size asked of a window gone
      {BadMatch, X_SendEvent, false},
      {BadAlloc, X_PutImage, false},
  };
  for (const Case& c : cases) {
    passedOn.clear();
    XErrorEvent error{};
    error.type = 0;
    error.error_code = static_cast<unsigned char>(c.errorCode);
    error.request_code = static_cast<unsigned char>(c.requestCode);
    installed(nullptr, &error);
    EXPECT_EQ(passedOn.empty(), c.passedOver) << "error " << c.errorCode << " of request " << c.requestCode;
  }
}
}  // namespace
