#include "files/temporary_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <limits.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_output.h"
#include "signals/temporary_file_list.h"

namespace {
constexpr size_t kNameMax = NAME_MAX;  // 255 on every Linux file system in use
constexpr const char* kTemporarySuffix = ".XXXXXX";
}  // namespace

std::string TemporaryFile::PatternFor(const std::string& finalPath) {
  const auto slash = finalPath.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : finalPath.substr(0, slash);
  const std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  if (1 + base.size() + std::char_traits<char>::length(kTemporarySuffix) > kNameMax)
    return dir + "/.lpt" + kTemporarySuffix;
  return dir + "/." + base + kTemporarySuffix;
}

unsigned TemporaryFile::OrdinaryMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

Result<TemporaryFile> TemporaryFile::CreateBeside(const std::string& finalPath, const std::string& subject) {
  std::string path = PatternFor(finalPath);
  // No signal may end the process between the file's making and its note, or the file would be
  // left: this thread takes none meanwhile, and a handler on another one waits for the note.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const int slot = ReserveTemporaryFile();
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  const int error = errno;
  NoteTemporaryFile(slot, fd >= 0 ? path : std::string());
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    // A directory that is there and makes no files all the same (/proc, /sys) answers ENOENT too:
    // "directory not found" would send the user looking for a directory he has.
    struct stat directory {};
    const std::string parent = path.substr(0, path.rfind('/'));
    if (error == ENOENT && stat(parent.c_str(), &directory) == 0 && S_ISDIR(directory.st_mode))
      return Failure{Operation::OpenOutput, refusal::kNoNewFilesHere, subject};
    return Failure{Operation::OpenOutput, error, subject};
  }
  return TemporaryFile(fd, std::move(path), subject, slot);
}

TemporaryFile::TemporaryFile(int fd, std::string path, std::string subject, int slot)
    : fd_(fd), path_(std::move(path)), subject_(std::move(subject)), slot_(slot) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), subject_(std::move(other.subject_)), slot_(other.slot_),
      present_(other.present_) {
  other.fd_ = -1;
  other.slot_ = -1;
  other.present_ = false;
}

TemporaryFile::~TemporaryFile() {
  if (present_) Remove();
}

void TemporaryFile::Forget() {
  ForgetTemporaryFile(slot_);
  slot_ = -1;
  present_ = false;
}

Result<void> TemporaryFile::Write(std::span<const uint8_t> data) { return WriteAll(fd_, data, subject_); }

Result<void> TemporaryFile::Finish(unsigned mode, long owner, long group) {
  // The old owner and group where the system allows giving them (root; an ordinary user keeps his
  // own file in a group of his). Where it does not, the file stays the writer's: it changes owner,
  // and the old set-user-ID and set-group-ID bits, which were the old owner's, go with the change,
  // as the system clears them when a file is given to another owner.
  if (owner >= 0 && fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
    mode &= ~static_cast<unsigned>(S_ISUID | S_ISGID);
  int error = 0;
  if (fchmod(fd_, static_cast<mode_t>(mode)) != 0) error = errno;
  if (!error && fsync(fd_) != 0) error = errno;
  if (close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (error) return Failure{Operation::WriteOutput, error, subject_};
  return {};
}

Result<void> TemporaryFile::Replace(const std::string& finalPath) {
  if (rename(path_.c_str(), finalPath.c_str()) != 0) return ErrnoFailure(Operation::WriteOutput, subject_);
  Forget();
  return {};
}

Result<void> TemporaryFile::TakeNewName(const std::string& name) {
  if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
    Forget();
    return {};
  }
  // EINVAL: the file system cannot rename without replacing (NFS, some FUSE file systems);
  // ENOSYS: the kernel is older than the call. A hard link refuses an existing name just the same;
  // the temporary name then goes.
  if (errno != EINVAL && errno != ENOSYS) return ErrnoFailure(Operation::WriteOutput, subject_);
  if (link(path_.c_str(), name.c_str()) != 0) return ErrnoFailure(Operation::WriteOutput, subject_);
  Remove();
  return {};
}

void TemporaryFile::Remove() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (present_) unlink(path_.c_str());
  Forget();
}
