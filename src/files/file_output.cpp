#include "files/file_output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

int WriteAll(int fd, std::span<const uint8_t> data) {
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; the write's EFBIG is
  // the answer wanted here.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);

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
  sigaction(SIGXFSZ, &previous, nullptr);
  return error;
}
