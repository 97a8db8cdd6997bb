#pragma once
// The settings of the fake parallel port, read once from the environment of the process it is
// preloaded into (see README.md beside this file for what each one does).
#include <cerrno>
#include <cstdint>

namespace fake_parport {

inline constexpr uint64_t kNever = UINT64_MAX;

struct Settings {
  char device[256] = "/dev/parport0";  // FAKE_PARPORT_DEVICE: the one path that is answered here
  uint64_t readNs = 1500;              // FAKE_PARPORT_READ_NS: busy time of one PPRSTATUS
  int claimErrno = 0;                  // FAKE_PARPORT_CLAIM_ERRNO: PPCLAIM fails with it (0: never)
  uint64_t failAfter = kNever;         // FAKE_PARPORT_FAIL_AFTER: status reads that succeed
  int failErrno = EIO;                 // FAKE_PARPORT_FAIL_ERRNO: the errno of those that fail
  uint64_t vanishAfter = kNever;       // FAKE_PARPORT_VANISH_AFTER: reads until the device is gone
  bool absent = false;                 // FAKE_PARPORT_ABSENT=1: no device at the path at all
  char logPath[256] = "";              // FAKE_PARPORT_LOG: one line per open, claim, release, close
  char tracePath[256] = "";            // FAKE_PARPORT_TRACE: every read's true time and byte
  uint64_t traceLimit = 8000000;       // FAKE_PARPORT_TRACE_LIMIT: records the trace holds at most
  bool controlLatch = true;            // FAKE_PARPORT_CONTROL=pins: PPRCONTROL reads the pins, not the latch
  uint64_t slowdown = 1;               // FAKE_PARPORT_SLOWDOWN: the waveform runs this many times slower
  bool logRequests = false;            // FAKE_PARPORT_LOG_REQUESTS=1: every request but the reads in the log
  char holder[32] = "";                // FAKE_PARPORT_HOLDER: another device holds the port, by its kernel name
  uint64_t holdMs = kNever;            // FAKE_PARPORT_HOLD_MS: it lets go this long after the library loaded
};

// Reads the settings; a setting that is not understood ends the process with a message on stderr
// (status 2), so a mistyped fault is never silently a run without the fault.
void ReadSettings(Settings& settings);

// "EBUSY" or a number such as "16"; 0 when the text is neither.
int ErrnoFromText(const char* text);
// "EBUSY" for 16; "E?" for numbers not in the table.
const char* ErrnoName(int error);

}  // namespace fake_parport
