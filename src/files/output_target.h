#pragma once
// Where a command writes its output, safely whatever the name stands for:
//   "-"                          the process's standard output
//   an existing FIFO or character device (a pipe, /dev/null, a terminal): written in place,
//                                never replaced; a FIFO's open waits for its reader until one
//                                comes or a stop signal is received (EINTR)
//   an existing regular file or a new name: a temporary file in the same directory, renamed over
//                                the name by Commit() only, keeping the old file's permission bits
//                                (and its owner where the system allows); an existing file stays
//                                as it was until the new one is complete
// Refused before anything is written: the same file as the command's input (same device and
// inode), a directory, a block device, a socket. A name too long for the temporary name's
// additions gets a short temporary name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct stat;

// Which file a name stands for.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
};

class OutputTarget {
 public:
  enum class Kind { StandardOutput, Stream, ReplacedFile };
  enum class Refusal { None, SameAsInput, Directory, BlockDevice, Socket };

  struct Opened;
  // Opens the target; on failure `error` holds the errno or `refusal` the reason.
  static std::optional<OutputTarget> Open(const std::string& name, const std::optional<FileIdentity>& input,
                                          int& error, Refusal& refusal);
  OutputTarget(OutputTarget&& other) noexcept;
  OutputTarget& operator=(OutputTarget&&) = delete;
  OutputTarget(const OutputTarget&) = delete;
  ~OutputTarget();  // abandons what was not committed

  Kind TargetKind() const { return kind_; }
  // Writes all of `data`; returns 0 or the errno (EFBIG and ENOSPC for a full disk, EPIPE when
  // the reader of a pipe has gone).
  int Write(std::span<const uint8_t> data);
  // Completes the output: a replaced file is flushed, gets its permission bits and is renamed
  // over the name (and the directory flushed), with a second stop signal held until that is done
  // (files/process_signals.h). Returns 0 or the errno; after a failure the temporary file is gone
  // and an old file untouched.
  int Commit();
  // Drops the output: the temporary file is removed; a stream keeps what was written to it.
  void Abandon();

  // A regular file replaced as a whole (or a new one): the temporary file and Commit() as above.
  // Anything else that stands under the name is refused without being opened (EISDIR for a
  // directory, EEXIST for a FIFO, device or socket): the window's SAVE never waits on a FIFO.
  static std::optional<OutputTarget> OpenReplacing(const std::string& name, int& error);

  // The temporary name in the directory of `path` for a final name of `path` ("dir/.NAME.XXXXXX",
  // or "dir/.lpt.XXXXXX" when that would be longer than a name may be), before mkstemp.
  static std::string TemporaryPattern(const std::string& path);

 private:
  static std::optional<OutputTarget> Replacement(const std::string& name, const struct stat* existing, int& error);
  OutputTarget(Kind kind, int fd, std::string finalPath, std::string tempPath, unsigned mode)
      : kind_(kind), fd_(fd), finalPath_(std::move(finalPath)), tempPath_(std::move(tempPath)), mode_(mode) {}
  Kind kind_;
  int fd_;
  std::string finalPath_, tempPath_;
  unsigned mode_;
  long owner_ = -1, group_ = -1;
  int noted_ = -1;  // the temporary file's slot (files/temporary_files.h)
  bool done_ = false;
};
