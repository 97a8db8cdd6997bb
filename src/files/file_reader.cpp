#include "files/file_reader.h"

#include <cerrno>

#include "files/regular_input.h"

int ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  FileIdentity ignored;
  const int error = ReadRegularFilePrefix(path, maxBytes, out, ignored);
  // A FIFO, device or socket as the errno its open would give where no such file can be had.
  return error == kNotARegularFile ? ENXIO : error;
}
