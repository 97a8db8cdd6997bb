#include "files/file_output.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, std::span<const uint8_t> data) {
  int error = 0;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) {
      error = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return error;
}
