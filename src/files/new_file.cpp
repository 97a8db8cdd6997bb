#include "files/new_file.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/directory_sync.h"
#include "files/file_output.h"
#include "files/process_signals.h"
#include "files/temporary_files.h"

namespace {
constexpr int kHighestNumber = 9999;

// Gives the temporary file the name `target` unless `target` exists (EEXIST then). `moved` tells
// whether the temporary name is gone (renamed) or still there beside the new one (linked).
int NameWithoutReplacing(const std::string& temp, const std::string& target, bool& moved) {
  moved = false;
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    moved = true;
    return 0;
  }
  // EINVAL: the file system cannot rename without replacing (NFS, some FUSE file systems);
  // ENOSYS: the kernel is older than the call. A hard link refuses an existing name just the same.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return link(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// The temporary file beside the target: hidden, so the DOS view and DIR never show it.
int WriteTemporary(const std::string& dir, const std::string& base, std::span<const uint8_t> data,
                   std::string& temp) {
  temp = dir + "/." + base + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = WriteAll(fd, data);
  // Ordinary attributes for the new file (mkostemp creates it 0600).
  if (!error) {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) error = errno;
  }
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (error) unlink(temp.c_str());
  return error;
}
}  // namespace

std::string NumberedName(const std::string& stem, const std::string& extension, int n) {
  return n <= 1 ? stem + extension : stem + "-" + std::to_string(n) + extension;
}

NewFile WriteNewFile(const std::string& stem, const std::string& extension, std::span<const uint8_t> data) {
  const auto slash = stem.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : stem.substr(0, slash);
  const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
  // The file is complete once written; a second stop signal waits until it has its name.
  const HeldStopSignals held;
  std::string temp;
  if (const int error = WriteTemporary(dir, base + extension, data, temp)) return {error, {}};
  const int noted = NoteTemporaryFile(temp);

  NewFile result{EEXIST, {}};
  bool moved = false;
  for (int n = 1; n <= kHighestNumber && result.error == EEXIST; ++n) {
    const std::string name = NumberedName(stem, extension, n);
    result.error = NameWithoutReplacing(temp, name, moved);
    if (result.error == 0) result.path = name;
  }
  if (!moved) unlink(temp.c_str());
  ForgetTemporaryFile(noted);
  if (result.error) return {result.error, {}};
  // As for an atomic write: until the directory is on the disk, a power cut can lose the name.
  if (const int error = SyncDirectoryOf(result.path)) return {error, result.path};
  return result;
}
