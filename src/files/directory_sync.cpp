/*
 * Finds a path's parent directory and flushes it with fsync.
 */
#include "files/directory_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

Result<void> SyncDirectoryOf(const std::string& path, const std::string& subject) {
  const auto slash = path.rfind('/');
  // "out/a" gives "out" and "a" gives "."; "/a" needs its own case, as its substring would be
  // empty.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  Result<void> failure;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
    failure = ErrnoFailure(Operation::SyncDirectory, subject);
  // Closed after the failure is built, since close may change errno.
  close(fd);
  return failure;
}
