#pragma once
// A session set up the way start-up leaves the analyser, but without the first capture: the buffer
// is allocated and zero, the start values are set, the graphics screen is on and the mouse reset.
// The printer status port reads a value the test chooses. Tests poke image bytes and state fields
// themselves and then drive the redraw and the main loop.
#include <cstdint>
#include <optional>

#include "support/session.h"

struct ScreenSession : TestSession {
  ScreenSession();

  // The byte the status port reads from now on.
  void SetStatus(uint8_t value);
  // Writes an image byte directly into the capture buffer.
  void PokeImage(uint32_t offset, uint8_t value);

  // Redraw and main loop, over and over, until the program ends; returns how it ended. A session
  // that is still running past the host's deadline fails with HeadlessDeadline. Defined with the
  // shell's test support (screen_session_run.cpp), for the tests of the shell and above.
  ProgramExit RunCycles();
  int redraws = 0;

 private:
  uint8_t* status_;
};
