#pragma once
// The fake port's trace (FAKE_PARPORT_TRACE): the true time and level of every register read it
// answers, so that a test or a benchmark can hold a program's time stamps against what the port
// really did. README.md beside this file describes the file.
//
// A read costs one store into a buffer that was allocated and touched when the library loaded, so
// tracing adds no page fault and no system call to a read and its cost stays the set read cost.
// The buffer is written out as text when the port is released (PPRELEASE, or a close that drops the
// claim) and when the process ends; a full buffer drops the later reads and the file says how many.
// Writing out assumes no read runs on another thread at that moment (the port is being released).
#include <cstdint>

namespace fake_parport {

// What a record is: a read of one of the three registers, or a claim or release of the port.
enum class TraceKind : uint8_t { kData = 'd', kStatus = 's', kControl = 'c', kClaim = 'C', kRelease = 'R' };

// Opens (truncates) the file with libc's open and allocates room for `limit` records. No path: no
// trace, and every call below returns at once. A file that cannot be opened, or memory that cannot
// be had, ends the process with a message (status 2): a measurement must not run without its trace.
void OpenTrace(const char* path, uint64_t limit, uint64_t readNs, int (*realOpen)(const char*, int, ...));

// One record at `ns` on CLOCK_MONOTONIC; `value` is the byte read (0 for claims and releases).
void TraceRecord(uint64_t ns, TraceKind kind, uint8_t value);

// Appends the records not yet written to the file.
void FlushTrace();

}  // namespace fake_parport
