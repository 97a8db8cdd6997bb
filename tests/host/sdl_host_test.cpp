// The SDL window on SDL's offscreen video driver: what reaches the window surface, when it is
// presented, and how SDL events reach the keyboard buffer and the mouse driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/pointer_arrow.h"
#include "core/failure_text.h"
#include "host/sdl_host.h"
#include "host/sdl_presenter.h"
#include "pc/machine.h"
#include "core/program_exit.h"
#include "core/stop_request.h"
#include "signals/process_signals.h"
#include "support/case_names.h"
#include "support/temp_directory.h"

namespace {
bool UseOffscreenVideo() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return true;
}

// The window as the program opens it; one that does not open ends the test program with the reason.
std::unique_ptr<SdlHost> Opened(int scale) {
  Result<std::unique_ptr<SdlHost>> opened = SdlHost::Open(scale);
  if (!opened) {
    std::cerr << FailureText(opened.WhatFailed()) << "\n";
    std::abort();
  }
  return std::move(*opened);
}

class SdlHostTest : public ::testing::Test {
 protected:
  static constexpr int kScale = 2;
  SdlHostTest() { host.Service(); }  // takes the window's start-up events

  bool offscreen_ = UseOffscreenVideo();
  std::unique_ptr<SdlHost> window_ = Opened(kScale);
  SdlHost& host = *window_;
  Machine pc{host};

  // The colour the window shows at window coordinates (wx, wy).
  Rgb WindowPixel(int wx, int wy) {
    SDL_Surface* s = SDL_GetWindowSurface(host.Window());
    const auto* row = static_cast<const uint8_t*>(s->pixels) + wy * s->pitch;
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + wx * s->format->BytesPerPixel, s->format->BytesPerPixel);
    Rgb c{};
    SDL_GetRGB(pixel, s->format, &c.r, &c.g, &c.b);
    return c;
  }
  // The colour of the screen pixel (x, y) as all scale x scale window pixels show it; a mixed
  // block fails the test.
  Rgb ShownAt(int x, int y) {
    const Rgb c = WindowPixel(x * kScale, y * kScale);
    for (int j = 0; j < kScale; ++j) {
      for (int i = 0; i < kScale; ++i) EXPECT_EQ(WindowPixel(x * kScale + i, y * kScale + j), c) << x << "," << y;
    }
    return c;
  }
  Rgb Colour(int index) { return pc.screen.PaletteEntry(index); }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void PushKey(SDL_Scancode sc, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    Push(e);
  }
  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    Push(e);
  }
  static void PushMouse(Uint32 type, int wx, int wy, Uint8 button = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = wx;
      e.motion.y = wy;
    } else {
      e.button.x = wx;
      e.button.y = wy;
      e.button.button = button;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    Push(e);
  }
  std::string TakeAllKeys() {
    std::string keys;
    while (pc.keyboard.Pending() > 0) keys += pc.keyboard.ReadKey();
    return keys;
  }
};

TEST_F(SdlHostTest, PresentShowsThePaletteColoursScaledAndAPaletteChangeRecoloursEverything) {
  pc.screen.Fill(1);
  pc.screen.SetPixel(10, 20, 14);
  pc.screen.SetPixel(639, 479, 15);
  host.Present();
  EXPECT_EQ(ShownAt(10, 20), Colour(14));
  EXPECT_EQ(ShownAt(11, 20), Colour(1));
  EXPECT_EQ(ShownAt(10, 21), Colour(1));
  EXPECT_EQ(ShownAt(639, 479), Colour(15));
  EXPECT_EQ(ShownAt(0, 0), Colour(1));

  // Entry 0 changes: rows nobody drew into must show the new colour too.
  pc.screen.Fill(0);
  host.Present();
  pc.screen.SetBackground(0x04);  // EGA red
  host.Present();
  EXPECT_EQ(ShownAt(300, 400), Screen::EgaColour(0x04));
  EXPECT_NE(Screen::EgaColour(0x04), (Rgb{0, 0, 0}));
}

TEST_F(SdlHostTest, NoPresentUnlessAPixelChanged) {
  pc.screen.Fill(2);
  host.Present();
  const uint64_t presents = host.PresentCount();
  host.Present();
  host.Service();
  pc.screen.SetPixel(5, 5, 2);  // drawn again, same colour
  pc.screen.Fill(2);
  host.Present();
  EXPECT_EQ(host.PresentCount(), presents);

  pc.screen.SetPixel(5, 5, 3);
  host.Present();
  EXPECT_EQ(host.PresentCount(), presents + 1);
  EXPECT_EQ(ShownAt(5, 5), Colour(3));
}

TEST_F(SdlHostTest, PointerIsDrawnOverThePictureButNeverIntoTheScreen) {
  pc.screen.Fill(1);
  pc.mouse.Reset();
  pc.mouse.ShowPointer();
  pc.mouse.HostMove(100, 100);
  host.Present();
  // The tip is rim (black), the inside of the arrow white, beside it the picture.
  EXPECT_EQ(ShownAt(100, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(ShownAt(101, 105), (Rgb{255, 255, 255}));
  EXPECT_EQ(ShownAt(100 + kArrowWidth, 105), Colour(1));
  EXPECT_EQ(pc.screen.Pixel(100, 100), 1);
  EXPECT_EQ(pc.screen.Pixel(101, 105), 1);

  // A move alone is presented: the old place shows the picture again.
  const uint64_t presents = host.PresentCount();
  pc.mouse.HostMove(300, 200);
  host.Present();
  EXPECT_EQ(host.PresentCount(), presents + 1);
  EXPECT_EQ(ShownAt(100, 100), Colour(1));
  EXPECT_EQ(ShownAt(101, 105), Colour(1));
  EXPECT_EQ(ShownAt(300, 200), (Rgb{0, 0, 0}));

  // Drawing under the pointer keeps the pointer on top.
  pc.screen.Fill(4);
  host.Present();
  EXPECT_EQ(ShownAt(301, 205), (Rgb{255, 255, 255}));
  EXPECT_EQ(ShownAt(299, 205), Colour(4));

  pc.mouse.HidePointer();
  host.Present();
  EXPECT_EQ(ShownAt(300, 200), Colour(4));
  EXPECT_EQ(ShownAt(301, 205), Colour(4));
}

struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  std::string delivered;  // what ReadKey returns
};

class SdlHostKeyTest : public SdlHostTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SdlHostKeyTest, KeyWithoutTextGivesItsPcCode) {
  PushKey(GetParam().scancode);
  host.Service();
  EXPECT_EQ(TakeAllKeys(), GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(
    , SdlHostKeyTest,
    ::testing::Values(KeyCase{"Enter", SDL_SCANCODE_RETURN, "\x0D"},
                      KeyCase{"Backspace", SDL_SCANCODE_BACKSPACE, "\x08"},
                      KeyCase{"Esc", SDL_SCANCODE_ESCAPE, "\x1B"}, KeyCase{"Tab", SDL_SCANCODE_TAB, "\x09"},
                      KeyCase{"Left", SDL_SCANCODE_LEFT, std::string("\0\x4B", 2)},
                      KeyCase{"Delete", SDL_SCANCODE_DELETE, std::string("\0\x53", 2)},
                      KeyCase{"F1", SDL_SCANCODE_F1, std::string("\0\x3B", 2)},
                      // A letter's key press brings nothing: its character comes as text.
                      KeyCase{"LetterA", SDL_SCANCODE_A, ""}),
    NameFrom<&KeyCase::name>{});

TEST_F(SdlHostTest, TypedTextArrivesOnceInCodePage437) {
  PushKey(SDL_SCANCODE_A);
  PushText("a");
  PushText("äÖß€");
  host.Service();
  EXPECT_EQ(TakeAllKeys(), "a\x84\x99\xE1?");
}

TEST_F(SdlHostTest, SystemKeysAreAnsweredAndNeverBuffered) {
  int f12 = 0;
  pc.onF12 = [&f12] { ++f12; };
  const TempDirectory temp;  // Print Screen writes into the current directory: this test's own
  const auto& dir = temp.path();

  PushKey(SDL_SCANCODE_F12);
  PushKey(SDL_SCANCODE_PRINTSCREEN);
  host.Service();

  EXPECT_EQ(f12, 1);
  EXPECT_EQ(pc.keyboard.Pending(), 0u);
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.substr(0, 4), "lpt-");
    EXPECT_EQ(entry.path().extension(), ".png");
    ++pictures;
  }
  EXPECT_EQ(pictures, 1);
}

TEST_F(SdlHostTest, AltEnterIsNoKey) {
  PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
  host.Service();
  EXPECT_EQ(pc.keyboard.Pending(), 0u);
}

TEST_F(SdlHostTest, MouseEventsArriveInScreenPixels) {
  pc.mouse.Reset();
  PushMouse(SDL_MOUSEMOTION, 201, 101);
  host.Service();
  EXPECT_EQ(pc.mouse.X(), 100);
  EXPECT_EQ(pc.mouse.Y(), 50);

  // A click shorter than one poll, reported at its place; then the right button held.
  PushMouse(SDL_MOUSEBUTTONDOWN, 41, 81, SDL_BUTTON_LEFT);
  PushMouse(SDL_MOUSEBUTTONUP, 41, 81, SDL_BUTTON_LEFT);
  PushMouse(SDL_MOUSEMOTION, 600, 600);
  uint16_t buttons, x, y;
  pc.mouse.GetPointer(buttons, x, y);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 40);
  PushMouse(SDL_MOUSEBUTTONDOWN, 5000, 5000, SDL_BUTTON_RIGHT);
  pc.mouse.GetPointer(buttons, x, y);
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  PushMouse(SDL_MOUSEMOTION, -7, -7);
  pc.mouse.GetPointer(buttons, x, y);
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(SdlHostTest, InputEndsASleepEarly) {
  PushText("x");
  host.SleepUntilNs(host.NowNs() + 60ull * 1000000000ull);  // returns at once, not in a minute
  EXPECT_EQ(TakeAllKeys(), "x");
}

TEST_F(SdlHostTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  Push(e);
  try {
    host.SleepUntilNs(host.NowNs() + 60ull * 1000000000ull);
    FAIL() << "the window closed, but the program went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
    EXPECT_TRUE(exit.terminalText.empty());
  }
}
TEST_F(SdlHostTest, AStopSignalEndsALongSleepWith128PlusItsNumber) {
  InstallProcessSignals();
  ClearStopSignal();
  ASSERT_EQ(raise(SIGTERM), 0);
  try {
    host.SleepUntilNs(host.NowNs() + 60ull * 1000000000ull);
    FAIL() << "SIGTERM came, but the program went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 143);
  }
  ClearStopSignal();
}

TEST_F(SdlHostTest, ANoticeIsShownInTheTitleAndNeverOnTheScreen) {
  pc.screen.Fill(5);
  host.Present();
  const std::vector<uint8_t> before(pc.screen.Data(), pc.screen.Data() + kScreenWidth * kScreenHeight);
  host.ShowNotice("lpt-20261223-201500-2.vcd nicht geschrieben: Datenträger voll");
  EXPECT_STREQ(SDL_GetWindowTitle(host.Window()),
               "lptanalyzer – lpt-20261223-201500-2.vcd nicht geschrieben: Datenträger voll");
  host.Service();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), pc.screen.Data()));
  EXPECT_EQ(ShownAt(320, 240), Colour(5));
  // A second notice replaces the first at once.
  host.ShowNotice("lpt-20261223-201501.png geschrieben");
  EXPECT_STREQ(SDL_GetWindowTitle(host.Window()), "lptanalyzer – lpt-20261223-201501.png geschrieben");
}

TEST_F(SdlHostTest, AltEnterTwiceGivesBackTheWindowAndThePictureOfBefore) {
  pc.screen.Fill(1);
  pc.screen.SetPixel(10, 20, 14);
  pc.screen.SetPixel(639, 479, 15);
  host.Present();
  int w0, h0;
  SDL_GetWindowSize(host.Window(), &w0, &h0);
  ASSERT_EQ(w0, kScreenWidth * kScale);

  PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
  host.Service();
  host.Present();
  EXPECT_TRUE(host.FullScreen());
  // Full screen on the test's display: the scale that fits its size, the picture centred.
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  const int fit = std::max(1, std::min(mode.w / kScreenWidth, mode.h / kScreenHeight));
  EXPECT_EQ(host.Scale(), fit);
  const int left = (mode.w - kScreenWidth * fit) / 2, top = (mode.h - kScreenHeight * fit) / 2;
  EXPECT_EQ(WindowPixel(left + 10 * fit, top + 20 * fit), Colour(14));

  PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
  host.Service();
  host.Present();
  EXPECT_FALSE(host.FullScreen());
  int w, h;
  SDL_GetWindowSize(host.Window(), &w, &h);
  EXPECT_EQ(w, w0);
  EXPECT_EQ(h, h0);
  EXPECT_EQ(host.Scale(), kScale);
  EXPECT_EQ(ShownAt(10, 20), Colour(14));
  EXPECT_EQ(ShownAt(11, 20), Colour(1));
  EXPECT_EQ(ShownAt(639, 479), Colour(15));
}

TEST(SdlPresenter, ThePictureFitsThePartOfTheSurfaceTheWindowReallyShows) {
  UseOffscreenVideo();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface, as the host has it
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // A surface of the desktop's size behind a window that stayed 640 x 480: what SDL hands out
  // where full screen is asked for and no window manager grants it.
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, 1280, 1024, 0);
  ASSERT_NE(window, nullptr);
  Screen screen;
  screen.Fill(2);
  screen.SetPixel(639, 479, 15);
  SdlPresenter presenter(window);
  presenter.Collect(screen, PointerState{});
  presenter.SetVisibleSize(640, 480);
  ASSERT_TRUE(presenter.Present());
  EXPECT_EQ(presenter.DrawScale(), 1);
  SDL_Surface* s = SDL_GetWindowSurface(window);
  auto pixel = [s](int x, int y) {
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Rgb c{};
    SDL_GetRGB(p, s->format, &c.r, &c.g, &c.b);
    return c;
  };
  EXPECT_EQ(pixel(639, 479), screen.PaletteEntry(15));
  EXPECT_EQ(pixel(0, 0), screen.PaletteEntry(2));
  int x, y;
  presenter.WindowToScreen(639, 479, x, y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);

  // The window grows to the surface: scale 2, centred in 1280 x 1024.
  presenter.SetVisibleSize(1280, 1024);
  ASSERT_TRUE(presenter.Present());
  EXPECT_EQ(presenter.DrawScale(), 2);
  EXPECT_EQ(pixel(639 * 2, 32 + 479 * 2), screen.PaletteEntry(15));
  EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 0}));  // the border above the picture
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();  // as the host does: what SDL's video start-up allocated goes with it
}
}  // namespace
