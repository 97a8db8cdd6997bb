#include "files/zip_archive.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include <zip.h>

// libzip writes an archive only when it is closed, reading every member's source then. So each
// member is first made into an archive of its own in memory (compressed when that one is closed),
// and the whole archive takes the member from there as its compressed bytes, without compressing
// it again.
namespace {
Failure OutOfMemory() { return {Operation::WriteOutput, ENOMEM, ""}; }

// An archive in a buffer of memory that outlives the archive's closing. This holds one reference
// to the buffer at all times; an archive opened on it holds another, which its closing lets go.
struct MemoryArchive {
  zip_source_t* buffer = nullptr;
  zip_t* archive = nullptr;

  static std::unique_ptr<MemoryArchive> Create() {
    auto made = std::make_unique<MemoryArchive>();
    made->buffer = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    if (!made->buffer || !made->Open(ZIP_TRUNCATE)) return nullptr;
    return made;
  }
  bool Open(int flags) {
    zip_source_keep(buffer);
    archive = zip_open_from_source(buffer, flags, nullptr);
    if (!archive) zip_source_free(buffer);  // the reference the archive would have held
    return archive != nullptr;
  }
  // Written into the buffer.
  bool Close() {
    const int closed = zip_close(archive);
    if (closed != 0) zip_discard(archive);
    archive = nullptr;
    return closed == 0;
  }
  ~MemoryArchive() {
    if (archive) zip_discard(archive);
    if (buffer) zip_source_free(buffer);
  }
};

// The bytes are read when the archive is closed: they must outlive that.
bool AddBytes(zip_t* archive, std::string_view name, std::span<const uint8_t> bytes, bool deflate, std::time_t date) {
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (!source) return false;
  const zip_int64_t index = zip_file_add(archive, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), date, 0) == 0 &&
         zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                  0) == 0;
}

// The first member of `from`, compressed as it is, as a source for `to`. libzip 1.10 (Debian 13)
// names this zip_source_zip_file and deprecates the older zip_source_zip (Debian 12's 1.7 has no other).
zip_source_t* MemberAsItIs(zip_t* to, zip_t* from) {
#if LIBZIP_VERSION_MAJOR > 1 || (LIBZIP_VERSION_MAJOR == 1 && LIBZIP_VERSION_MINOR >= 10)
  return zip_source_zip_file(to, from, 0, ZIP_FL_COMPRESSED, 0, -1, nullptr);
#else
  return zip_source_zip(to, from, 0, ZIP_FL_COMPRESSED, 0, -1);
#endif
}
}  // namespace

struct ZipArchive::Members {
  std::time_t date;
  std::vector<std::unique_ptr<MemoryArchive>> each;  // one archive a member, closed
  bool finished = false;
};

ZipArchive::ZipArchive(const WallTime& date) : members_(std::make_unique<Members>()) {
  members_->date = LocalMoment(date);
}
ZipArchive::~ZipArchive() = default;

Result<void> ZipArchive::Add(std::string_view name, std::span<const uint8_t> bytes, bool deflate) {
  std::unique_ptr<MemoryArchive> member = MemoryArchive::Create();
  // Closed, then opened again to be read from when the whole is made.
  if (!member || !AddBytes(member->archive, name, bytes, deflate, members_->date) || !member->Close() ||
      !member->Open(ZIP_RDONLY))
    return OutOfMemory();
  members_->each.push_back(std::move(member));
  return {};
}

Result<void> ZipArchive::Finish(const std::function<Result<void>(std::string_view)>& write) {
  if (members_->finished) return OutOfMemory();
  members_->finished = true;
  std::unique_ptr<MemoryArchive> whole = MemoryArchive::Create();
  if (!whole) return OutOfMemory();
  for (const std::unique_ptr<MemoryArchive>& member : members_->each) {
    zip_source_t* compressed = MemberAsItIs(whole->archive, member->archive);
    if (!compressed) return OutOfMemory();
    zip_stat_t stat;
    zip_int64_t index = -1;
    if (zip_stat_index(member->archive, 0, 0, &stat) != 0 ||
        (index = zip_file_add(whole->archive, stat.name, compressed, ZIP_FL_ENC_UTF_8)) < 0) {
      zip_source_free(compressed);
      return OutOfMemory();
    }
    // The member's own method: its compressed bytes are then copied as they are.
    if (zip_set_file_compression(whole->archive, static_cast<zip_uint64_t>(index), stat.comp_method, 0) != 0 ||
        zip_file_set_mtime(whole->archive, static_cast<zip_uint64_t>(index), members_->date, 0) != 0)
      return OutOfMemory();
  }
  if (!whole->Close()) return OutOfMemory();
  if (zip_source_open(whole->buffer) != 0) return OutOfMemory();
  std::vector<char> piece(256 * 1024);
  Result<void> written;
  while (written.ok()) {
    const zip_int64_t got = zip_source_read(whole->buffer, piece.data(), piece.size());
    if (got < 0) {
      written = OutOfMemory();
      break;
    }
    if (got == 0) break;
    written = write(std::string_view(piece.data(), static_cast<size_t>(got)));
  }
  zip_source_close(whole->buffer);
  return written;
}
