#pragma once
// What the emulated PC needs from the machine it runs on: a clock, the wall-clock time for the CMOS,
// event service and presentation of the screen, sleeping, and the loudspeaker.
// Two hosts exist: the SDL window (host/sdl_host) and the headless host of the tests (host/headless_host).
#include <cstdint>
#include <string>

#include "platform/clock.h"

class Machine;

struct WallTime {
  int year, month, day, hour, minute, second;
};

class Host : public Clock {
 public:
  // Called once by the Machine that the host serves: keys and mouse events go there.
  virtual void Attach(Machine& pc) { pc_ = &pc; }

  virtual WallTime LocalTime() = 0;
  // Takes pending input events (into the machine's keyboard and mouse) and presents a changed
  // screen at display rate. Closing the window ends the program here (throws ProgramExit).
  virtual void Service() = 0;
  // Sleeps until NowNs() >= t or input arrives, serving events meanwhile.
  virtual void SleepUntilNs(uint64_t t) = 0;
  // Starts a tone; it plays on by itself. Silent where there is no audio device.
  virtual void Beep(double hertz, double seconds) = 0;
  virtual bool MousePresent() = 0;
  // The window is taken down (EndProgram restores the start-up screen).
  virtual void Shutdown() {}

 protected:
  Machine* pc_ = nullptr;
};
