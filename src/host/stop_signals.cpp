#include "host/stop_signals.h"

#include <csignal>

#include "core/program_exit.h"

namespace {
// Written by the handler, read by the program: the only kind of variable a handler may set.
volatile std::sig_atomic_t received = 0;

extern "C" void NoteStopSignal(int signal) {
  if (received == 0) {
    received = signal;
    return;
  }
  // Asked again: the ordinary action now (sigaction and raise may be called in a handler).
  struct sigaction ordinary {};
  ordinary.sa_handler = SIG_DFL;
  sigemptyset(&ordinary.sa_mask);
  sigaction(signal, &ordinary, nullptr);
  raise(signal);
}
}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume: a read or write in progress is not cut short by the signal.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignalReceived() { return received; }

void EndProgramOnStopSignal() {
  if (const int signal = received) EndProgram(128 + signal);
}

void ClearStopSignal() { received = 0; }
