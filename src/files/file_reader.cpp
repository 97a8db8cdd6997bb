#include "files/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  out.assign(maxBytes, 0);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.clear();
    return errno;
  }
  size_t done = 0;
  int error = 0;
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
  if (close(fd) != 0 && !error) error = errno;
  if (error) {
    out.clear();
    return error;
  }
  out.resize(done);
  return 0;
}
