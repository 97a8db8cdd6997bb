/*
 * Swaps in signal handling for an object's lifetime: the constructor saves the old actions in
 * file-wide variables and the destructor puts them back, so two objects must not overlap.
 */
#include "app/interrupt_signals.h"

#include <signal.h>

namespace {
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

struct sigaction previousInt {}, previousTerm {}, previousPipe {};

void OnInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }
}  // namespace

InterruptSignals::InterruptSignals() {
  // Cleared before the handlers go in, so a signal arriving right after them is not lost.
  interrupted.store(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The reset is per signal: SIGTERM after one SIGINT still only sets the flag.
  action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a blocking open returns EINTR
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);
}

InterruptSignals::~InterruptSignals() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
}

const std::atomic<bool>& InterruptSignals::Flag() { return interrupted; }
