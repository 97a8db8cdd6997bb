#pragma once
// SIGTERM, SIGINT and SIGHUP end the program in the window as QUIT does, not where the signal
// happens to fall: the handler only notes the signal, and the host ends the program at its next
// service (every wait of the platform, never inside a file write or the sampling loop). A save in
// progress therefore completes and removes its temporary file first; main() then releases the port
// and takes the window down. The exit status is 128 + the signal's number, as a shell reports a
// process ended by that signal.

// Installs the handlers for the three signals (main does, before the window opens). A second stop
// signal while the first waits for the next service ends the process at once, by the signal's
// ordinary action: the way out of a stretch without service (a capture on the generator at its
// slowest pace takes hours), at the cost of what the orderly end would have done.
void InstallStopSignals();
// The number of the first stop signal received, or 0.
int StopSignalReceived();
// Throws ProgramExit{128 + signal} once a stop signal was received. Each host's Service() calls it.
void EndProgramOnStopSignal();
// Forgets a received signal (tests).
void ClearStopSignal();
