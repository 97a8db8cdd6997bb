// The shell's cycle for a ScreenSession: apart from the session itself, since it needs the shell
// and the session alone serves the tests of the layers below it.
#include "support/screen_session.h"

#include "shell/main_loop.h"
#include "shell/redraw_screen.h"

ProgramExit ScreenSession::RunCycles() {
  try {
    for (;;) {
      RedrawScreen(analyzer);
      ++redraws;
      MainLoop(analyzer);
    }
  } catch (const ProgramExit& e) {
    return e;
  }
}
