#pragma once
// The process's one set of signal handlers, the same for the window and for the command line; main
// installs it first thing.
//
// SIGINT, SIGTERM and SIGHUP: the first is only noted, as the stop request (core/stop_request.h)
// that the program obeys where it can stop cleanly. A second one ends the process at once by the
// signal's ordinary action, the way out where the clean stop is far off (a capture on the
// generator at its slowest pace takes hours); on its way out the temporary files being written are
// removed (files/temporary_file_list.h). The same signal again from the same other process within a
// second is no second request but the first one's echo (GNU timeout signals the process and then
// its process group): it is ignored. Only while a finished output is being put in place
// (HeldStopSignals: its flush, its rename, the directory's flush) does the second signal wait until
// that is done, so that finished data never ends up under a hidden temporary name alone.
// Interrupted system calls resume (SA_RESTART): no read or write is cut short by a signal.
//
// SIGPIPE and SIGXFSZ are ignored, for every writer: a write to a pipe whose reader has gone fails
// with EPIPE and one past the file size limit with EFBIG, and the writer reports it.

void InstallProcessSignals();

// While one of these lives, a second stop signal waits; it takes effect when the last one goes.
class HeldStopSignals {
 public:
  HeldStopSignals();
  ~HeldStopSignals();
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;
};
