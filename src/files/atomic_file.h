#pragma once
// Replacing a file so that a failure never destroys the old one: the data goes to a temporary file
// in the same directory, is flushed to the disk, and is renamed over the target; then the directory
// is flushed too, so that the new name survives a power cut.
#include <cstdint>
#include <span>
#include <string>

#include "core/failure.h"

// An existing file keeps its permission bits (never set-user-ID, set-group-ID or sticky). The
// failure has the errno of the failing step (EFBIG/ENOSPC for a short write, EISDIR or EEXIST for
// a name that is no regular file); after a failure the temporary file is removed and an existing
// target is untouched.
Result<void> WriteFileAtomically(const std::string& path, std::span<const uint8_t> data);
