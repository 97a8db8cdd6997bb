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
// The kernel follows at most this many links in one name.
constexpr int kMostLinks = 40;

// Whether the kernel would follow the link `link`, lstat'ed as `st`, for this user's open(): in a
// sticky directory that anyone may write to (/tmp), only a link of this user or of the directory's
// owner (fs.protected_symlinks), so that nobody's link there makes someone else's output land in
// a place of the link's choosing.
bool MayFollow(const std::string& link, const struct stat& st) {
  const size_t slash = link.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : link.substr(0, slash);
  struct stat dir {};
  if (stat(directory.c_str(), &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || st.st_uid == geteuid() || st.st_uid == dir.st_uid;
}

// The name to replace: where its symbolic links lead, as the shell's `>` writes through them, so
// that the file a link names is replaced (or made, when the link points to no file yet) and the
// link stays. Each link is read in turn, a relative target from the link's own directory.
Result<std::string> ReplacedPath(const std::string& name) {
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (links == kMostLinks) return Failure{Operation::OpenOutput, ELOOP, name};
    if (!MayFollow(path, st)) return Failure{Operation::OpenOutput, EACCES, name};
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return ErrnoFailure(Operation::OpenOutput, name);
    const std::string to(target, static_cast<size_t>(length));
    const size_t slash = path.find_last_of('/');
    path = to.starts_with('/') || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
  }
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
  LPT_ASSIGN_OR_RETURN(const std::string finalPath, ReplacedPath(name));
  LPT_ASSIGN_OR_RETURN(TemporaryFile temporary, TemporaryFile::CreateBeside(finalPath, name));
  // The old file's permission bits, never its set-user-ID, set-group-ID or sticky bit: a file the
  // program writes is data, and no data of a capture may become a program that runs as its owner.
  const unsigned mode = existing ? existing->st_mode & 0777 : TemporaryFile::OrdinaryMode();
  OutputTarget target(name, finalPath, std::move(temporary), mode);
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
