#pragma once
// Ctrl-C and SIGTERM during a command-line capture: the first sets a flag that the sampling loop
// looks at after every chunk, so the capture ends with a complete file; a second one ends the
// program at once, as it would without this. Waits in system calls (a FIFO's open) end with
// EINTR, not restarted. SIGPIPE is ignored meanwhile: a reader that goes away is a write error
// (EPIPE) that the command reports. Everything is as before once the object goes.
#include <atomic>

class InterruptSignals {
 public:
  InterruptSignals();
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  static const std::atomic<bool>& Flag();
};
