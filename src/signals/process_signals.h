#pragma once
// The process's one set of signal handlers, the same for the window and for the command line; main
// installs it first thing. No signal this program can catch ends it with a temporary file left
// behind (signals/temporary_file_list.h).
//
// SIGINT (Ctrl-C), SIGTERM, SIGHUP and SIGQUIT (Ctrl-\), the signals a user sends to end a program:
// the first is only noted, as the stop request (core/stop_request.h) that the program obeys where
// it can stop cleanly. A second one ends the process at once by the signal's ordinary action, the
// way out where the clean stop is far off (a capture on the generator at its slowest pace takes
// hours); on its way out the temporary files being written are removed. The same signal again from
// the same other process within a second is no second request but the first one's echo (GNU
// timeout signals the process and then its process group): it is ignored. Only while a finished
// output is being put in place (HeldStopSignals: its flush, its rename, the directory's flush) does
// the second signal wait until that is done, so that finished data never ends up under a hidden
// temporary name alone. Interrupted system calls resume (SA_RESTART): no read or write is cut short
// by a signal. A stop signal that is ignored when the process starts (nohup's SIGHUP, the SIGINT
// and SIGQUIT of a command that a script runs in the background, `trap '' INT`) stays ignored.
//
// The other signals whose ordinary action ends a process and that come from outside it
// (EndingSignals(): SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU
// and the real-time signals) ask nothing of this program: they end it at once by that ordinary
// action, as the second stop signal does, the temporary files removed and a hold waited for. One
// that is ignored when the process starts stays ignored, and one that a runtime took before main
// (a profiler's SIGPROF) stays its.
//
// SIGPIPE and SIGXFSZ are ignored, for every writer: a write to a pipe whose reader has gone fails
// with EPIPE and one past the file size limit with EFBIG, and the writer reports it.
//
// Untouched: SIGKILL and SIGSTOP, which no process can catch; SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP and SIGSYS, a fault of the program itself: no code runs in a process whose
// memory may be wrong (it might remove a file by a garbled name), and its core shows the fault as
// it happened; SIGTSTP, SIGTTIN and SIGTTOU, which only stop it, and the signals ignored by default.
#include <vector>

void InstallProcessSignals();

// The signals that end the program at once, beyond the stop signals.
std::vector<int> EndingSignals();

// While one of these lives, a signal that would end the program at once (a second stop signal, one
// of EndingSignals()) waits; it takes effect when the last one goes.
class HeldStopSignals {
 public:
  HeldStopSignals();
  ~HeldStopSignals();
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;
};
