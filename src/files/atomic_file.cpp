#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/directory_sync.h"
#include "files/file_output.h"

int WriteFileAtomically(const std::string& path, std::span<const uint8_t> data) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "/." + base + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno;

  int error = WriteAll(fd, data);
  // Ordinary attributes for the new file (mkstemp creates it 0600).
  if (!error) {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) error = errno;
  }
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) unlink(temp.c_str());
  // The new file stands under its name, but a power cut before the directory reaches the disk can
  // bring back the old one: that is reported as the write's failure, so that nobody relies on it.
  if (!error) error = SyncDirectoryOf(path);
  return error;
}
