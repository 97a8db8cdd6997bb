#pragma once
// Reading a command's input file without ever blocking: it is opened non-blocking and looked at
// before a byte is read, so a FIFO without a writer or a device is refused at once instead of
// hanging in open() or read().
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"

// Which file a name stands for.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
};

// Reads up to `maxBytes` from the start of the regular file at `path` into `out` and tells which
// file it was. The failure (`out` is then empty) has the errno, or refusal::kNotARegularFile for a
// FIFO, a device or a socket; a directory gives EISDIR.
Result<void> ReadRegularFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                              FileIdentity& identity);
