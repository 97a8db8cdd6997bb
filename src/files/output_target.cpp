#include "files/output_target.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/stop_request.h"
#include "files/directory_sync.h"
#include "files/file_output.h"
#include "signals/process_signals.h"

namespace {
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
    if (FirstStopSignal() != 0) {
      errno = EINTR;
      return -1;
    }
    const timespec pause{0, kReaderPollNs};
    nanosleep(&pause, nullptr);
  }
}

Failure Refused(const std::string& name, int reason) { return Failure{Operation::OpenOutput, reason, name}; }
}  // namespace

OutputTarget::OutputTarget(Kind kind, int fd, std::string name) : kind_(kind), fd_(fd), name_(std::move(name)) {}

OutputTarget::OutputTarget(std::string name, std::string finalPath, TemporaryFile temporary, unsigned mode)
    : kind_(Kind::ReplacedFile), name_(std::move(name)), finalPath_(std::move(finalPath)),
      temporary_(std::move(temporary)), mode_(mode) {}

Result<OutputTarget> OutputTarget::Open(const std::string& name, const std::optional<FileIdentity>& input) {
  if (name == "-") {
    struct stat st {};
    if (input && fstat(STDOUT_FILENO, &st) == 0 && st.st_dev == input->device && st.st_ino == input->inode)
      return Refused(name, refusal::kSameAsInput);
    return OutputTarget(Kind::StandardOutput, STDOUT_FILENO, "-");
  }

  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Refused(name, errno);
  if (exists) {
    if (input && st.st_dev == input->device && st.st_ino == input->inode) return Refused(name, refusal::kSameAsInput);
    if (S_ISDIR(st.st_mode)) return Refused(name, EISDIR);
    if (S_ISBLK(st.st_mode)) return Refused(name, refusal::kBlockDevice);
    if (S_ISSOCK(st.st_mode)) return Refused(name, refusal::kSocket);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      // In place: a FIFO's open waits for its reader (a stop request ends the wait with EINTR).
      const int fd = S_ISFIFO(st.st_mode) ? OpenFifoForWriting(name) : open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return Refused(name, errno);
      return OutputTarget(Kind::Stream, fd, name);
    }
  }
  return Replacement(name, exists ? &st : nullptr);
}

Result<OutputTarget> OutputTarget::Replacement(const std::string& name, const struct stat* existing) {
  const std::string finalPath = existing ? ReplacedPath(name) : name;
  Result<TemporaryFile> temporary = TemporaryFile::CreateBeside(finalPath, name);
  if (!temporary) return temporary.WhatFailed();
  // The old file's permission bits, never its set-user-ID, set-group-ID or sticky bit: a file the
  // program writes is data, and no data of a capture may become a program that runs as its owner.
  const unsigned mode = existing ? existing->st_mode & 0777 : TemporaryFile::OrdinaryMode();
  OutputTarget target(name, finalPath, std::move(*temporary), mode);
  if (existing) {
    target.owner_ = existing->st_uid;
    target.group_ = existing->st_gid;
  }
  return target;
}

Result<OutputTarget> OutputTarget::OpenReplacing(const std::string& name) {
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Refused(name, errno);
  if (exists && !S_ISREG(st.st_mode)) return Refused(name, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
  return Replacement(name, exists ? &st : nullptr);
}

OutputTarget::OutputTarget(OutputTarget&& other) noexcept
    : kind_(other.kind_), fd_(other.fd_), name_(std::move(other.name_)), finalPath_(std::move(other.finalPath_)),
      temporary_(std::move(other.temporary_)), mode_(other.mode_), owner_(other.owner_), group_(other.group_),
      done_(other.done_) {
  other.done_ = true;
  other.fd_ = -1;
  other.temporary_.reset();
}

OutputTarget::~OutputTarget() {
  if (!done_) Abandon();
}

Result<void> OutputTarget::Write(std::span<const uint8_t> data) {
  return temporary_ ? temporary_->Write(data) : WriteAll(fd_, data, name_);
}

Result<void> OutputTarget::Commit() {
  if (done_) return {};
  done_ = true;
  if (kind_ == Kind::StandardOutput) return {};
  if (kind_ == Kind::Stream) {
    if (close(fd_) != 0) return ErrnoFailure(Operation::WriteOutput, name_);
    return {};
  }
  // A second stop signal waits until the file is in place: a finished output never ends up under
  // the hidden temporary name alone.
  const HeldStopSignals held;
  Result<void> done = temporary_->Finish(mode_, owner_, group_);
  if (done.ok()) done = temporary_->Replace(finalPath_);
  temporary_.reset();  // removed, unless it has its name
  LPT_TRY(done);
  return SyncDirectoryOf(finalPath_, name_);
}

Result<void> OutputTarget::ReaderGone() const {
  if (kind_ == Kind::ReplacedFile || done_) return {};
  pollfd watched{fd_, POLLOUT, 0};
  // A pipe's writer sees POLLERR once the last reader closed it, a socket's POLLHUP.
  if (poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP)) != 0)
    return Failure{Operation::WriteOutput, EPIPE, name_};
  return {};
}

void OutputTarget::Abandon() {
  if (done_) return;
  done_ = true;
  if (kind_ == Kind::Stream) close(fd_);
  temporary_.reset();
}
