#pragma once
// Reading the start of a file in one go, as LOAD does: files/regular_input.h with errno values only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"

// Reads up to `maxBytes` from the start of the file at `path` (a Linux path) into `out`; a shorter
// file gives what it holds. Only a regular file is read: the open never blocks, and a directory
// gives EISDIR, a FIFO, socket or device ENXIO. The failure has the errno of the failing step (out
// is then empty).
Result<void> ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);
