#pragma once
// The one writer of temporary files. Every file the program writes under a name of the user's
// (SAVE, --vcd and --capture outputs, the exports of F12 and Print Screen) is first a hidden file
// beside that name, "DIR/.NAME.XXXXXX" (or "DIR/.lpt.XXXXXX" where that would be longer than a
// name may be): hidden, so the DOS view and DIR never show it; in the same directory, so that the
// final step is a rename within one file system. It is created 0600 and closed on exec (mkostemp,
// O_CLOEXEC), and known to the signal handlers until it has its name or is gone
// (signals/temporary_file_list.h).
#include <cstdint>
#include <span>
#include <string>

#include "core/failure.h"

class TemporaryFile {
 public:
  // A new temporary file for `finalPath`; its failures name `subject` (the name as the user gave it).
  static Result<TemporaryFile> CreateBeside(const std::string& finalPath, const std::string& subject);
  // The pattern for mkostemp: "DIR/.NAME.XXXXXX", or "DIR/.lpt.XXXXXX" for a long NAME.
  static std::string PatternFor(const std::string& finalPath);
  // The permission bits of a new file as the umask leaves them (0666 less the mask).
  static unsigned OrdinaryMode();

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  ~TemporaryFile();  // removes the file unless it was given its name

  const std::string& Path() const { return path_; }
  Result<void> Write(std::span<const uint8_t> data);
  // Gives the file its owner and group where the system allows giving them, then its permission
  // bits (after the owner: a change of owner clears the set-user-ID bit; without the set-ID bits
  // where the owner could not be given), flushes it to the disk and closes it.
  Result<void> Finish(unsigned mode, long owner = -1, long group = -1);
  // Renames the finished file over `finalPath`, replacing what stands there.
  Result<void> Replace(const std::string& finalPath);
  // Gives the finished file the name `name` unless that exists (EEXIST then, and it stays
  // temporary): a rename that does not replace, or a hard link where the file system has none.
  Result<void> TakeNewName(const std::string& name);
  // Removes the file (and closes it if it is open).
  void Remove();

 private:
  TemporaryFile(int fd, std::string path, std::string subject, int slot);
  void Forget();
  int fd_;
  std::string path_, subject_;
  int slot_ = -1;  // in the list the signal handlers know
  bool present_ = true;
};
