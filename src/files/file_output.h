#pragma once
// Writing a whole buffer to an open file, for every writer of the file layer.
#include <cstdint>
#include <span>
#include <string>

#include "core/failure.h"

// Writes all of `data` to `fd`, resuming after interruptions. The failure names `subject`: EFBIG
// past the file size limit and EPIPE for a pipe whose reader has gone (the process ignores SIGXFSZ
// and SIGPIPE, signals/process_signals.h), ENOSPC for a write that wrote nothing.
Result<void> WriteAll(int fd, std::span<const uint8_t> data, const std::string& subject);
