/*
 * Opens, checks and reads through one descriptor, so the identity reported belongs to the file
 * read; a nonzero code from the helper becomes a ReadFile failure.
 */
#include "files/regular_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
int ReadPrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, FileIdentity& identity) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENXIO ? refusal::kNotARegularFile : errno;  // ENXIO: a socket
  struct stat st {};
  int error = fstat(fd, &st) == 0 ? 0 : errno;
  if (!error && S_ISDIR(st.st_mode)) error = EISDIR;
  else if (!error && !S_ISREG(st.st_mode)) error = refusal::kNotARegularFile;
  if (!error) {
    // Set before reading, so a failed read still leaves it filled in.
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // Takes the full maxBytes in memory, however small the file.
    out.assign(maxBytes, 0);
    size_t done = 0;
    // A read may return less than asked: with maxBytes 100 and a 30-byte file, 30, then 0, and out
    // shrinks to 30.
    while (done < maxBytes) {
      const ssize_t n = read(fd, out.data() + done, maxBytes - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      if (n == 0) break;  // the end of the file
      done += static_cast<size_t>(n);
    }
    out.resize(error ? 0 : done);
  }
  close(fd);
  return error;
}
}  // namespace

Result<void> ReadRegularFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                              FileIdentity& identity) {
  // Empties out for failures that come before the helper touches it.
  out.clear();
  if (const int error = ReadPrefix(path, maxBytes, out, identity)) return Failure{Operation::ReadFile, error, path};
  return {};
}
