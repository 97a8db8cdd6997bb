#include "files/output_target.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/stop_request.h"
#include "files/directory_sync.h"
#include "files/file_output.h"
#include "files/process_signals.h"
#include "files/temporary_files.h"

namespace {
constexpr size_t kNameMax = NAME_MAX;  // 255 on every Linux file system in use
constexpr const char* kTemporarySuffix = ".XXXXXX";

// The name to replace: a symbolic link to a file is followed, so that the file it names is
// replaced and the link stays.
std::string ReplacedPath(const std::string& name) {
  char resolved[PATH_MAX];
  struct stat link {};
  if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && realpath(name.c_str(), resolved)) return resolved;
  return name;
}

// How often the wait for a FIFO's reader looks again.
constexpr long kReaderPollNs = 10000000;

// A FIFO's writer waits for its reader. Not in a blocking open: that ends only when a reader comes
// (system calls resume after the program's signals); this wait also ends at a stop request, with
// EINTR.
int OpenFifoForWriting(const std::string& name) {
  for (;;) {
    const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      // The writes block again as on any pipe: a slow reader holds the writer up, never fails it.
      const int flags = fcntl(fd, F_GETFL);
      if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
      }
      return fd;
    }
    if (errno != ENXIO) return -1;  // ENXIO: no reader yet
    if (StopSignalReceived() != 0) {
      errno = EINTR;
      return -1;
    }
    const timespec pause{0, kReaderPollNs};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

std::string OutputTarget::TemporaryPattern(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (1 + base.size() + std::char_traits<char>::length(kTemporarySuffix) > kNameMax)
    return dir + "/.lpt" + kTemporarySuffix;
  return dir + "/." + base + kTemporarySuffix;
}

std::optional<OutputTarget> OutputTarget::Open(const std::string& name, const std::optional<FileIdentity>& input,
                                               int& error, Refusal& refusal) {
  error = 0;
  refusal = Refusal::None;
  if (name == "-") {
    struct stat st {};
    if (input && fstat(STDOUT_FILENO, &st) == 0 && st.st_dev == input->device && st.st_ino == input->inode) {
      refusal = Refusal::SameAsInput;
      return std::nullopt;
    }
    return OutputTarget(Kind::StandardOutput, STDOUT_FILENO, "-", "", 0);
  }

  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    error = errno;
    return std::nullopt;
  }
  if (exists) {
    if (input && st.st_dev == input->device && st.st_ino == input->inode) refusal = Refusal::SameAsInput;
    else if (S_ISDIR(st.st_mode)) refusal = Refusal::Directory;
    else if (S_ISBLK(st.st_mode)) refusal = Refusal::BlockDevice;
    else if (S_ISSOCK(st.st_mode)) refusal = Refusal::Socket;
    if (refusal != Refusal::None) return std::nullopt;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      // In place: a FIFO's open waits for its reader (a stop request ends the wait with EINTR).
      const int fd = S_ISFIFO(st.st_mode) ? OpenFifoForWriting(name) : open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        error = errno;
        return std::nullopt;
      }
      return OutputTarget(Kind::Stream, fd, name, "", 0);
    }
  }

  return Replacement(name, exists ? &st : nullptr, error);
}

std::optional<OutputTarget> OutputTarget::Replacement(const std::string& name, const struct stat* existing,
                                                      int& error) {
  const bool exists = existing != nullptr;
  const std::string finalPath = exists ? ReplacedPath(name) : name;
  std::string temp = TemporaryPattern(finalPath);
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  unsigned mode;
  if (exists) {
    mode = existing->st_mode & 07777;
  } else {
    // Ordinary attributes for a new file (mkstemp creates it 0600).
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  OutputTarget target(Kind::ReplacedFile, fd, finalPath, temp, mode);
  target.noted_ = NoteTemporaryFile(temp);
  if (exists) {
    target.owner_ = existing->st_uid;
    target.group_ = existing->st_gid;
  }
  return target;
}

std::optional<OutputTarget> OutputTarget::OpenReplacing(const std::string& name, int& error) {
  error = 0;
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    error = errno;
    return std::nullopt;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
    return std::nullopt;
  }
  return Replacement(name, exists ? &st : nullptr, error);
}

OutputTarget::OutputTarget(OutputTarget&& other) noexcept
    : kind_(other.kind_), fd_(other.fd_), finalPath_(std::move(other.finalPath_)),
      tempPath_(std::move(other.tempPath_)), mode_(other.mode_), owner_(other.owner_), group_(other.group_),
      noted_(other.noted_), done_(other.done_) {
  other.done_ = true;
  other.fd_ = -1;
}

OutputTarget::~OutputTarget() {
  if (!done_) Abandon();
}

int OutputTarget::Write(std::span<const uint8_t> data) { return WriteAll(fd_, data); }

int OutputTarget::Commit() {
  if (done_) return 0;
  done_ = true;
  if (kind_ != Kind::ReplacedFile) {
    if (kind_ == Kind::Stream) return close(fd_) == 0 ? 0 : errno;
    return 0;
  }
  // A second stop signal waits until the file is in place: a finished output never ends up under
  // the hidden temporary name alone.
  const HeldStopSignals held;
  int error = 0;
  // The old owner where the system allows it (root), before the mode: a change of owner clears
  // the set-user-ID bit.
  if (owner_ >= 0 && (fchown(fd_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0)) {
    // Not ours to give away: the file stays the writer's.
  }
  if (fchmod(fd_, mode_) != 0) error = errno;
  if (!error && fsync(fd_) != 0) error = errno;
  if (close(fd_) != 0 && !error) error = errno;
  if (!error && rename(tempPath_.c_str(), finalPath_.c_str()) != 0) error = errno;
  if (error) unlink(tempPath_.c_str());
  ForgetTemporaryFile(noted_);
  if (error) return error;
  return SyncDirectoryOf(finalPath_);
}

void OutputTarget::Abandon() {
  if (done_) return;
  done_ = true;
  if (kind_ == Kind::StandardOutput) return;
  close(fd_);
  if (kind_ == Kind::ReplacedFile) {
    unlink(tempPath_.c_str());
    ForgetTemporaryFile(noted_);
  }
}
