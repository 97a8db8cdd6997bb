#include "files/file_reader.h"

#include <cerrno>

#include "files/regular_input.h"

Result<void> ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  FileIdentity ignored;
  Result<void> failure = ReadRegularFilePrefix(path, maxBytes, out, ignored);
  // A FIFO, device or socket as the errno its open would give where no such file can be had.
  if (!failure.ok() && failure.WhatFailed().error == refusal::kNotARegularFile) failure.WhatFailed().error = ENXIO;
  return failure;
}
