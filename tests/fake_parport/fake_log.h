#pragma once
// The event log of the fake port (FAKE_PARPORT_LOG): one line per open, claim, release and close
// of the device, so that a test can see the port handed back on every way out of the program.
// Lines are built on the stack and go out in one write(2) to a file opened with O_APPEND: no
// allocation, no lock, safe from a signal handler, whole lines even from several threads.
#include <cstdint>

namespace fake_parport {

// Opens the log file with the given open function (the real one from libc); no path: no log.
void OpenLog(const char* path, int (*realOpen)(const char*, int, ...));

// "EVENT fd=FD[ DETAIL]\n", e.g. "claim fd=5", "claim-refused fd=5 EBUSY", "close fd=5 claimed".
// fd < 0 leaves out the fd ("open-refused ENOENT").
void LogEvent(const char* event, int fd, const char* detail = nullptr);

}  // namespace fake_parport
