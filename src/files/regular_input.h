#pragma once
// Reading a command's input file without ever blocking: it is opened non-blocking and looked at
// before a byte is read, so a FIFO without a writer or a device is refused at once instead of
// hanging in open() or read().
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/output_target.h"

// The errno-like answer for an input that exists but is not a regular file (a FIFO, a device, a
// socket); a directory gives EISDIR.
constexpr int kNotARegularFile = -1;

// Reads up to `maxBytes` from the start of the regular file at `path` into `out` and tells which
// file it was. Returns 0, an errno, or kNotARegularFile; `out` is then empty.
int ReadRegularFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                          FileIdentity& identity);
