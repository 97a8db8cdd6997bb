#pragma once
// The libraries SDL loads when it looks for a display or a sound card (libwayland, ALSA, …) print
// their own complaints straight to the terminal ("XDG_RUNTIME_DIR is invalid", "ALSA lib …
// cannot find card '0'"), even where the program goes on without them or says itself what is
// wrong. While a QuietStderr lives, the process's standard error goes to /dev/null, unless
// LPTANALYZER_DEBUG is set: then everything shows, for whoever looks for the cause of a fault.
// Only for the few calls that start a subsystem, while no other thread of the program writes.

// LPTANALYZER_DEBUG is set to anything but the empty string.
bool LibraryChatterWanted();

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;  // the real standard error while it is diverted
};
