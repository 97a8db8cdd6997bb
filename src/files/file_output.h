#pragma once
// Writing a whole buffer to an open file, as the atomic and the numbered writers both do.
#include <cstdint>
#include <span>

// Writes all of `data` to `fd`, resuming after interruptions. Returns 0, or the errno of the
// failing write: EFBIG past the file size limit and EPIPE for a pipe whose reader has gone (the
// process ignores SIGXFSZ and SIGPIPE, files/process_signals.h), ENOSPC for a write that wrote
// nothing.
int WriteAll(int fd, std::span<const uint8_t> data);
