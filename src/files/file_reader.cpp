#include "files/file_reader.h"

#include <cerrno>

#include "files/regular_input.h"

FailureOrNone ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  FileIdentity ignored;
  FailureOrNone failure = ReadRegularFilePrefix(path, maxBytes, out, ignored);
  // A FIFO, device or socket as the errno its open would give where no such file can be had.
  if (failure && failure->error == refusal::kNotARegularFile) failure->error = ENXIO;
  return failure;
}
