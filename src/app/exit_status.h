#pragma once
// The exit statuses of the command-line jobs: 0 done, 1 a file could not be read or written or is
// no recording, or the port failed; 2 the command line itself is wrong; 3 no trigger came within
// a capture's --timeout; 128 + n a job that a stop signal n ended early (130 for Ctrl-C, 131 for
// Ctrl-\, 143 for SIGTERM, 129 for SIGHUP), as a shell reports a program that the signal ended
// (core/stop_request.h).
#include <csignal>

#include "core/stop_request.h"

constexpr int kExitFileError = 1;
constexpr int kExitUsageError = 2;
constexpr int kExitNoTrigger = 3;

// The status of a job ended early by the stop signal received (Ctrl-C when none was noted).
inline int InterruptedStatus() {
  const int signal = FirstStopSignal();
  return StopStatus(signal != 0 ? signal : SIGINT);
}
