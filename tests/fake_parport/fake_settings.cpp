/*
 * Fills a Settings from environment variables, each of which overrides a default only when it is
 * set. ReadSettings hands every variable to a small reader for its type, then checks the ranges
 * and the one pair that depends on each other. A value that is not understood goes to Refuse,
 * which ends the process, so the readers have no error result to pass back. The errno table serves
 * both directions, name to number and number to name.
 */
#include "fake_settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fake_parport {
namespace {

struct ErrnoEntry {
  int error;
  const char* name;
};
// The errors a driver or the device layer can give for an open, a claim or a register access.
constexpr ErrnoEntry kErrnos[] = {
    {EPERM, "EPERM"},   {ENOENT, "ENOENT"}, {EINTR, "EINTR"},   {EIO, "EIO"},       {ENXIO, "ENXIO"},
    {EBADF, "EBADF"},   {EAGAIN, "EAGAIN"}, {ENOMEM, "ENOMEM"}, {EACCES, "EACCES"}, {EFAULT, "EFAULT"},
    {EBUSY, "EBUSY"},   {ENODEV, "ENODEV"}, {EINVAL, "EINVAL"}, {EMFILE, "EMFILE"}, {ENOTTY, "ENOTTY"},
    {EROFS, "EROFS"},   {ENOSYS, "ENOSYS"}, {ETIMEDOUT, "ETIMEDOUT"},
};

// Since this never returns, callers need no path for a bad value: what follows a Refuse runs only
// with an accepted one. _exit skips the exit handlers and static destructors of a program that has
// not started yet.
[[noreturn]] void Refuse(const char* name, const char* value, const char* why) {
  // Plain writes: this runs in the constructor of a preloaded library, before the program's stdio.
  const char* parts[] = {"fake_parport: ", name, "=", value, ": ", why, "\n"};
  for (const char* part : parts) {
    if (::write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
  }
  ::_exit(2);
}

// Whole decimal numbers only: "12x" or "" is a mistake, not 12 or 0.
bool ParseCount(const char* text, uint64_t& value) {
  if (*text == '\0') return false;
  uint64_t result = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    // Tests before multiplying, because unsigned overflow would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives exactly UINT64_MAX and passes; a 6 is
    // refused.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

void ReadCount(const char* name, uint64_t& value) {
  const char* text = std::getenv(name);
  if (text && !ParseCount(text, value)) Refuse(name, text, "not a whole number");
}

void ReadErrno(const char* name, int& value) {
  const char* text = std::getenv(name);
  if (!text) return;
  value = ErrnoFromText(text);
  // 0 is the failure result of ErrnoFromText, so an explicit "0" is refused too; leaving the
  // variable unset is the way to keep the default.
  if (value == 0) Refuse(name, text, "not an errno name (EBUSY, EIO, ...) or number");
}

void ReadSwitch(const char* name, bool& value) {
  const char* text = std::getenv(name);
  if (!text) return;
  if (std::strcmp(text, "1") == 0) value = true;
  else if (std::strcmp(text, "0") == 0) value = false;
  else Refuse(name, text, "must be 0 or 1");
}

// A choice between two words: `second` sets the switch, `first` clears it.
void ReadChoice(const char* name, const char* first, const char* second, const char* why, bool& value) {
  const char* text = std::getenv(name);
  if (!text) return;
  if (std::strcmp(text, first) == 0) value = false;
  else if (std::strcmp(text, second) == 0) value = true;
  else Refuse(name, text, why);
}

template <size_t kSize>
void ReadPath(const char* name, char (&value)[kSize]) {
  const char* text = std::getenv(name);
  if (!text) return;
  const size_t length = std::strlen(text);
  // The length must leave room for the final NUL: a char[32] takes at most 31 characters. A
  // variable set to nothing is refused, not taken as unset.
  if (length == 0 || length >= sizeof value) Refuse(name, text, "empty or too long");
  std::memcpy(value, text, length + 1);
}

}  // namespace

int ErrnoFromText(const char* text) {
  for (const ErrnoEntry& entry : kErrnos) {
    if (std::strcmp(entry.name, text) == 0) return entry.error;
  }
  uint64_t number = 0;
  // Numbers reach errnos the table lacks, from 1 to 4095; "4096" gives 0, as unknown text does.
  if (ParseCount(text, number) && number > 0 && number < 4096) return static_cast<int>(number);
  return 0;
}

const char* ErrnoName(int error) {
  for (const ErrnoEntry& entry : kErrnos) {
    if (entry.error == error) return entry.name;
  }
  return "E?";
}

void ReadSettings(Settings& settings) {
  ReadPath("FAKE_PARPORT_DEVICE", settings.device);
  ReadCount("FAKE_PARPORT_READ_NS", settings.readNs);
  ReadErrno("FAKE_PARPORT_CLAIM_ERRNO", settings.claimErrno);
  ReadCount("FAKE_PARPORT_FAIL_AFTER", settings.failAfter);
  ReadErrno("FAKE_PARPORT_FAIL_ERRNO", settings.failErrno);
  ReadCount("FAKE_PARPORT_VANISH_AFTER", settings.vanishAfter);
  ReadSwitch("FAKE_PARPORT_ABSENT", settings.absent);
  ReadPath("FAKE_PARPORT_LOG", settings.logPath);
  ReadPath("FAKE_PARPORT_TRACE", settings.tracePath);
  ReadCount("FAKE_PARPORT_TRACE_LIMIT", settings.traceLimit);
  // A billion records are 8 GB of memory, touched at start: more is a mistake.
  if (settings.traceLimit == 0 || settings.traceLimit > 1000000000)
    Refuse("FAKE_PARPORT_TRACE_LIMIT", std::getenv("FAKE_PARPORT_TRACE_LIMIT"), "must be 1 to 1000000000");
  ReadChoice("FAKE_PARPORT_CONTROL", "pins", "latch", "must be pins or latch", settings.controlLatch);
  ReadCount("FAKE_PARPORT_SLOWDOWN", settings.slowdown);
  if (settings.slowdown == 0 || settings.slowdown > 1000)
    Refuse("FAKE_PARPORT_SLOWDOWN", std::getenv("FAKE_PARPORT_SLOWDOWN"), "must be 1 to 1000");
  ReadSwitch("FAKE_PARPORT_LOG_REQUESTS", settings.logRequests);
  ReadPath("FAKE_PARPORT_HOLDER", settings.holder);
  ReadCount("FAKE_PARPORT_HOLD_MS", settings.holdMs);
  // holdMs differs from kNever only if the variable was set, so getenv cannot give Refuse a null
  // here. The holder must be read before this check.
  if (settings.holdMs != kNever && settings.holder[0] == '\0')
    Refuse("FAKE_PARPORT_HOLD_MS", std::getenv("FAKE_PARPORT_HOLD_MS"), "needs FAKE_PARPORT_HOLDER");
}

}  // namespace fake_parport
