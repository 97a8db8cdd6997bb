#include "files/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  out.assign(maxBytes, 0);
  // Without blocking: a name that has become a FIFO or a device since it was listed (or was one
  // all along) must not hang the open; what it is, is checked on the opened file, where no later
  // swap of the name can change it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    out.clear();
    return errno;
  }
  int error = 0;
  struct stat info {};
  if (fstat(fd, &info) != 0) error = errno;
  else if (S_ISDIR(info.st_mode)) error = EISDIR;
  else if (!S_ISREG(info.st_mode)) error = ENXIO;
  size_t done = 0;
  while (!error && done < maxBytes) {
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
