#pragma once
// File names as the FAT disk of a DOS PC showed them, over the Linux file system. Names are CP437
// byte strings; the file layer turns them into UTF-8 for Linux. The last component of a path matches
// case-insensitively when files are created, opened and searched; names found are reported in upper
// case in their 8.3 form; hidden (dot) files, directories and names without an 8.3 form never match.
// Directory parts are taken as they stand.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// DOS extended error codes used here.
namespace DosError {
constexpr int kNone = 0, kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3,
              kTooManyOpenFiles = 4, kAccessDenied = 5, kInvalidHandle = 6, kOutOfMemory = 8,
              kInvalidDrive = 15, kNotSameDevice = 17, kNoMoreFiles = 18, kWriteProtected = 19,
              kDriveNotReady = 21, kGeneralFailure = 31, kSharingViolation = 32;
}

// The number the program reports for a short write (the disk is full).
constexpr int kDiskFullNumber = 61;

// errno -> DOS extended error code.
int DosErrorFromErrno(int error);
// DOS extended error code -> the program's error number.
int ProgramErrorNumber(int dosError);
// errno -> the program's error number; a write cut short by a full disk or the file size limit
// (ENOSPC, EDQUOT, EFBIG) is the short write, 61.
int ProgramErrorFromErrno(int error);

// CP437 upper case as the file system folds names: a..z and the seven accented letters.
char DosUpperCase(char c);

// The Linux path for a CP437 name: the directory part converted as it stands, the last component
// replaced by the on-disk name of an existing ordinary file that matches it case-insensitively, or
// kept as given (blanks that end the name or the extension dropped, as DOS pads its fields) when
// none does. dosError is 0, or kPathNotFound when the directory is missing or the name has no 8.3
// form.
struct ResolvedPath {
  std::string linuxPath;
  int dosError = 0;
};
ResolvedPath ResolveDosPath(std::string_view name);

// The directory search: the first ordinary file (directory order: sorted by on-disk name) that
// matches `pattern` (directory part, then an 8.3 pattern with "*" and "?" by DOS rules), as its
// upper-case 8.3 name without directory. Attribute 0 admits ordinary files only (the only value
// supported). No match: empty name and dosError 0; other failures (path not found, ...): dosError.
struct MatchResult {
  std::string name;
  int dosError = 0;
};
MatchResult FirstMatchingName(std::string_view pattern, int attribute);

// The listing of the current directory for DIR.
struct DirectoryEntry {
  std::string name;       // upper case, up to 8 characters
  std::string extension;  // upper case, up to 3 characters
  uint64_t size = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // last modification, local time
};
struct DirectoryListing {
  std::string directory;  // the current directory, CP437
  std::vector<DirectoryEntry> entries;  // sorted by on-disk name
  uint64_t freeBytes = 0;
  int dosError = 0;
};
DirectoryListing ListDirectory(std::string_view pattern);
