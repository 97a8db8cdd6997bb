#pragma once
// Where a command writes its output, safely whatever the name stands for:
//   "-"                          the process's standard output
//   an existing FIFO or character device (a pipe, /dev/null, a terminal): written in place,
//                                never replaced; a FIFO's open waits for its reader until one
//                                comes or a stop signal is received (EINTR)
//   an existing regular file or a new name: a temporary file in the same directory
//                                (files/temporary_file.h), renamed over the name by Commit() only,
//                                keeping the old file's permission bits (never set-user-ID,
//                                set-group-ID or sticky) and its owner where the system allows; an
//                                existing file stays as it was until the new one is complete
//   a symbolic link:             written through, as the shell's `>` does: the file it names is
//                                replaced, or made where there is none yet, and the link stays;
//                                refused (EACCES) where the kernel would not follow it either, a
//                                link of someone else in a sticky directory anyone may write to
// Refused before anything is written: the same file as the command's input (same device and
// inode), a directory (EISDIR), a block device, a socket (core/failure.h's refusals).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/failure.h"
#include "files/regular_input.h"
#include "files/temporary_file.h"

struct stat;

class OutputTarget {
 public:
  enum class Kind { StandardOutput, Stream, ReplacedFile };

  // Opens the target. Its failures name `name`.
  static Result<OutputTarget> Open(const std::string& name, const std::optional<FileIdentity>& input);
  // A regular file replaced as a whole (or a new one): the temporary file and Commit() as above.
  // Anything else that stands under the name is refused without being opened (EISDIR for a
  // directory, EEXIST for a FIFO, device or socket): the window's SAVE never waits on a FIFO.
  static Result<OutputTarget> OpenReplacing(const std::string& name);

  OutputTarget(OutputTarget&& other) noexcept;
  OutputTarget& operator=(OutputTarget&&) = delete;
  OutputTarget(const OutputTarget&) = delete;
  ~OutputTarget();  // abandons what was not committed

  Kind TargetKind() const { return kind_; }
  // Writes all of `data` (EFBIG and ENOSPC for a full disk, EPIPE when the reader of a pipe has
  // gone).
  Result<void> Write(std::span<const uint8_t> data);
  // Completes the output: a replaced file is flushed, gets its permission bits and is renamed
  // over the name (and the directory flushed), with a second stop signal held until that is done
  // (signals/process_signals.h). After a failure the temporary file is gone and an old file
  // untouched (only the directory's flush may fail with the file in place: Operation::SyncDirectory).
  Result<void> Commit();
  // Drops the output: the temporary file is removed; a stream keeps what was written to it.
  void Abandon();
  // A pipe (or socket) whose reader has gone, found without writing to it: EPIPE, as the next
  // write would fail. Nothing for a file, a device, or a reader that is still there.
  Result<void> ReaderGone() const;

 private:
  static Result<OutputTarget> Replacement(const std::string& name, const struct stat* existing);
  OutputTarget(Kind kind, int fd, std::string name);
  OutputTarget(std::string name, std::string finalPath, TemporaryFile temporary, unsigned mode);
  Kind kind_;
  int fd_ = -1;                             // a stream or the standard output
  std::string name_;                        // as given, for the failures
  std::string finalPath_;                   // a replaced file: the name, its symbolic links followed
  std::optional<TemporaryFile> temporary_;  // a replaced file, until the commit
  unsigned mode_ = 0;
  long owner_ = -1, group_ = -1;
  bool done_ = false;
};
