#pragma once
// A request from outside to end the program: SIGINT, SIGTERM, SIGHUP or SIGQUIT, noted by the
// process's signal handlers (signals/process_signals.h) and obeyed where the program can stop
// cleanly, never where the signal happens to fall: the window ends at the host's next service as
// QUIT does, a capture without a window after its current chunk as Ctrl-C does. The exit status is
// then 128 + the signal's number, as a shell reports a process that the signal ended.
#include <atomic>

// The number of the first stop signal received, or 0; and the atomic that holds it, for a loop on
// another thread that watches it. Written from a signal handler (lock-free).
int FirstStopSignal();
const std::atomic<int>& FirstStopSignalAtomic();
// Notes `signal` unless one was noted before; true when it is the first. Safe in a signal handler.
bool NoteStopSignal(int signal);
// Throws ProgramExit{128 + signal} once a stop signal was received. Each host's Service() calls it.
void EndProgramOnStopSignal();
// The exit status a stop signal asks for: 128 + its number.
constexpr int StopStatus(int signal) { return 128 + signal; }
// Forgets a received signal (tests).
void ClearStopSignal();
