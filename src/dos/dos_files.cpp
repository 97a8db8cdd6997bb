#include "dos/dos_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/cp437.h"
#include "core/wall_time.h"

int DosErrorFromErrno(int error) {
  switch (error) {
    case 0: return DosError::kNone;
    case ENOENT: return DosError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE: return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY: return DosError::kAccessDenied;
    case EBADF: return DosError::kInvalidHandle;
    case ENOMEM: return DosError::kOutOfMemory;
    case ENODEV:
    case ENXIO: return DosError::kInvalidDrive;
    case EXDEV: return DosError::kNotSameDevice;
    case EROFS: return DosError::kWriteProtected;
    case ENOMEDIUM: return DosError::kDriveNotReady;
    case EBUSY:
    case ETXTBSY: return DosError::kSharingViolation;
    case EINVAL: return DosError::kInvalidFunction;
    default: return DosError::kGeneralFailure;  // EIO and whatever else the host reports
  }
}

int ProgramErrorNumber(int dosError) {
  switch (dosError) {
    case 2:
    case 18: return 53;
    case 3: return 76;
    case 4: return 67;
    case 1:
    case 5:
    case 16: return 75;
    case 0:
    case 6:
    case 11:
    case 12:
    case 13:
    case 22:
    case 24: return 51;
    case 7:
    case 9:
    case 10: return 242;
    case 8: return 7;
    case 14:
    case 15:
    case 20: return 68;
    case 17: return 74;
    case 19:
    case 32:
    case 33: return 70;
    case 21: return 71;
    case 23:
    case 25:
    case 26:
    case 27:
    case 29:
    case 30: return 72;
    case 28: return 27;
    case 31: return 57;
    default: return dosError > 33 ? 75 : 51;
  }
}

int ProgramErrorFromErrno(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return kDiskFullNumber;
  return ProgramErrorNumber(DosErrorFromErrno(error));
}

char DosUpperCase(char c) {
  const auto u = static_cast<uint8_t>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  switch (u) {
    case 0x84: return static_cast<char>(0x8E);
    case 0x94: return static_cast<char>(0x99);
    case 0x81: return static_cast<char>(0x9A);
    case 0x82: return static_cast<char>(0x90);
    case 0xA4: return static_cast<char>(0xA5);
    case 0x86: return static_cast<char>(0x8F);
    case 0x87: return static_cast<char>(0x80);
    default: return c;
  }
}

namespace {

// A name in the two fields of the FAT directory entry: base (1..8) and extension (0..3).
struct ShortName {
  std::string base, extension;
};

bool ForbiddenInName(uint8_t c, bool wildcards) {
  if (c < 0x20) return true;
  if (wildcards && (c == '*' || c == '?')) return false;
  static constexpr std::string_view kForbidden = " \"*+,/:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = DosUpperCase(c);
  return out;
}

// Splits a last path component into its 8.3 fields. `padded`: blanks ending a field are dropped,
// as the DOS name parser treats them as the padding of the field. False: no 8.3 form (so hidden
// files, "." and "..", two dots, over-long fields and forbidden characters never show).
bool SplitShortName(std::string_view name, bool padded, bool wildcards, ShortName& out) {
  if (name.empty() || name.front() == '.') return false;
  const auto dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  if (padded) {
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
  }
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  for (const char c : base)
    if (ForbiddenInName(static_cast<uint8_t>(c), wildcards)) return false;
  for (const char c : ext)
    if (ForbiddenInName(static_cast<uint8_t>(c), wildcards)) return false;
  out.base = std::string(base);
  out.extension = std::string(ext);
  return true;
}

// One field as the 8- or 3-character template FindFirst compares: "*" fills the rest with "?".
std::string FieldTemplate(std::string_view field, size_t width) {
  std::string t;
  for (const char c : field) {
    if (c == '*') {
      t.resize(width, '?');
      return t;
    }
    t += DosUpperCase(c);
  }
  t.resize(width, ' ');
  return t;
}

bool FieldMatches(const std::string& pattern, std::string_view field, size_t width) {
  std::string padded = UpperCase(field);
  padded.resize(width, ' ');
  for (size_t i = 0; i < width; ++i)
    if (pattern[i] != '?' && pattern[i] != padded[i]) return false;
  return true;
}

// An ordinary file of a directory as the DOS view sees it.
struct VisibleFile {
  std::string diskName;  // as Linux stores it
  ShortName shortName;   // CP437, case as stored
  struct stat info;
};

// Splits "dir/part/name" into the Linux directory to open and the CP437 last component.
struct SplitPath {
  std::string linuxDirectory;  // "" for the current directory, else ending in '/'
  std::string_view last;
};

SplitPath Split(std::string_view name) {
  const auto slash = name.rfind('/');
  if (slash == std::string_view::npos) return {"", name};
  return {Cp437ToUtf8(name.substr(0, slash + 1)), name.substr(slash + 1)};
}

// The visible ordinary files of a directory, sorted by on-disk name. Returns a DOS error code.
int ScanDirectory(const std::string& linuxDirectory, std::vector<VisibleFile>& files) {
  const std::string path = linuxDirectory.empty() ? std::string(".") : linuxDirectory;
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    const int error = errno;
    return error == ENOENT ? DosError::kPathNotFound : DosErrorFromErrno(error);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  const int readError = errno;
  const int fd = dirfd(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& diskName : names) {
    VisibleFile f;
    if (!SplitShortName(Utf8ToCp437(diskName), false, false, f.shortName)) continue;
    if (fstatat(fd, diskName.c_str(), &f.info, 0) != 0 || !S_ISREG(f.info.st_mode)) continue;
    f.diskName = diskName;
    files.push_back(std::move(f));
  }
  closedir(dir);
  return readError ? DosErrorFromErrno(readError) : DosError::kNone;
}

std::string ReportedName(const ShortName& n) {
  // Appended piece by piece: GCC 12 at -O3 takes `"." + string` inside a ternary for an
  // overlapping copy (-Wrestrict), which would fail a release build with warnings as errors.
  std::string name = UpperCase(n.base);
  if (!n.extension.empty()) {
    name += '.';
    name += UpperCase(n.extension);
  }
  return name;
}

}  // namespace

ResolvedPath ResolveDosPath(std::string_view name) {
  const SplitPath split = Split(name);
  ShortName wanted;
  if (!SplitShortName(split.last, true, false, wanted)) return {{}, DosError::kPathNotFound};
  std::vector<VisibleFile> files;
  if (const int error = ScanDirectory(split.linuxDirectory, files)) return {{}, error};
  const std::string wantedUpper = ReportedName(wanted);
  for (const VisibleFile& f : files)
    if (ReportedName(f.shortName) == wantedUpper) return {split.linuxDirectory + f.diskName, 0};
  const std::string given = wanted.base + (wanted.extension.empty() ? "" : "." + wanted.extension);
  return {split.linuxDirectory + Cp437ToUtf8(given), 0};
}

MatchResult FirstMatchingName(std::string_view pattern, int /*attribute: 0, ordinary files*/) {
  const SplitPath split = Split(pattern);
  std::vector<VisibleFile> files;
  if (const int error = ScanDirectory(split.linuxDirectory, files)) return {{}, error};
  ShortName fields;
  // A pattern without an 8.3 form matches nothing, as FindFirst reports no file for it.
  if (!SplitShortName(split.last, true, true, fields)) return {};
  const std::string base = FieldTemplate(fields.base, 8);
  const std::string ext = FieldTemplate(fields.extension, 3);
  for (const VisibleFile& f : files)
    if (FieldMatches(base, f.shortName.base, 8) && FieldMatches(ext, f.shortName.extension, 3))
      return {ReportedName(f.shortName), 0};
  return {};
}

DirectoryListing ListDirectory(std::string_view pattern) {
  DirectoryListing listing;
  std::vector<char> cwd(4096);
  if (!getcwd(cwd.data(), cwd.size())) {
    listing.dosError = DosErrorFromErrno(errno);
    return listing;
  }
  listing.directory = Utf8ToCp437(cwd.data());
  std::vector<VisibleFile> files;
  if ((listing.dosError = ScanDirectory("", files))) return listing;
  ShortName fields;
  if (SplitShortName(pattern, true, true, fields)) {
    const std::string base = FieldTemplate(fields.base, 8);
    const std::string ext = FieldTemplate(fields.extension, 3);
    for (const VisibleFile& f : files) {
      if (!FieldMatches(base, f.shortName.base, 8) || !FieldMatches(ext, f.shortName.extension, 3))
        continue;
      DirectoryEntry e;
      e.name = UpperCase(f.shortName.base);
      e.extension = UpperCase(f.shortName.extension);
      e.size = static_cast<uint64_t>(f.info.st_size);
      const WallTime modified = LocalWallTime(f.info.st_mtime);
      e.year = modified.year;
      e.month = modified.month;
      e.day = modified.day;
      e.hour = modified.hour;
      e.minute = modified.minute;
      listing.entries.push_back(std::move(e));
    }
  }
  struct statvfs fs {};
  if (statvfs(".", &fs) != 0) {
    listing.dosError = DosErrorFromErrno(errno);
    return listing;
  }
  listing.freeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  return listing;
}
