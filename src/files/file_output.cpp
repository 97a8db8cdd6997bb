/*
 * Repeats write from where the last call stopped, since one call may take only part of the buffer.
 */
#include "files/file_output.h"

#include <unistd.h>

#include <cerrno>

Result<void> WriteAll(int fd, std::span<const uint8_t> data, const std::string& subject) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoFailure(Operation::WriteOutput, subject);
    }
    // A zero return sets no errno, and retrying it could loop forever.
    if (n == 0) return Failure{Operation::WriteOutput, ENOSPC, subject};
    done += static_cast<size_t>(n);
  }
  return {};
}
