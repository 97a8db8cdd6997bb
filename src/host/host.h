#pragma once
// What the emulated PC needs from the machine it runs on: a clock, the wall-clock time for the CMOS,
// event service and presentation of the screen, sleeping, and the loudspeaker.
// Two hosts exist: the SDL window (host/sdl_host) and the headless host of the tests (host/headless_host).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/wall_time.h"
#include "host/key.h"

class Screen;

struct PointerState {
  bool shown = false;
  int x = 0, y = 0;
  bool operator==(const PointerState&) const = default;
};

// The side a host serves (the emulated PC): it takes the input and gives the picture.
class HostClient {
 public:
  virtual ~HostClient() = default;
  virtual void KeyPressed(Key key) = 0;
  virtual void TextTyped(std::string_view utf8) = 0;
  // Screen pixels, clamped by the client.
  virtual void PointerMoved(int x, int y) = 0;
  virtual void ButtonChanged(uint16_t buttonMask, bool down) = 0;
  virtual Screen& Picture() = 0;
  virtual PointerState Pointer() const = 0;
};

class Host : public Clock {
 public:
  // Called once by the client that the host serves: keys and mouse events go there.
  virtual void Attach(HostClient& client) { client_ = &client; }

  virtual WallTime LocalTime() = 0;
  // Takes pending input events (into the client) and presents a changed screen at display rate.
  // Closing the window ends the program here (throws ProgramExit), and so does a stop signal
  // (core/stop_request.h).
  virtual void Service() = 0;
  // Sleeps until NowNs() >= t or input arrives, serving events meanwhile.
  virtual void SleepUntilNs(uint64_t t) = 0;
  // Starts a tone; it plays on by itself. Silent where there is no audio device.
  virtual void Beep(double hertz, double seconds) = 0;
  virtual bool MousePresent() = 0;
  // A short line for the person at the machine, beside the emulated screen, whose bytes it never
  // touches (UTF-8, e.g. "lpt-20261223-201500-2.vcd geschrieben"): the window's title shows it for
  // a few seconds and the terminal gets it too (unless `onTerminal` is false: a note about the
  // capture on the screen, not about a file); the headless host keeps it for the tests.
  virtual void ShowNotice(std::string utf8Text, bool onTerminal = true) = 0;
  // The window is taken down (EndProgram restores the start-up screen).
  virtual void Shutdown() {}

 protected:
  HostClient* client_ = nullptr;
};
