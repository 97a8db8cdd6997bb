#pragma once
// A zip archive made in memory, member after member, for outputs that are a zip (a sigrok session).
// Each member is compressed as it is added and only its compressed bytes are kept: a capture's raw
// samples, hundreds of megabytes, shrink to what their few changes need, and the raw bytes of one
// member are the most that is ever held uncompressed.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "core/failure.h"
#include "core/wall_time.h"

class ZipArchive {
 public:
  // Every member is dated `date` (local time, as zip dates are), so that the same capture always
  // makes the same bytes, whenever it is written.
  explicit ZipArchive(const WallTime& date);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // A member of these bytes, stored as they are or deflated. The bytes are not kept. Fails
  // (WriteOutput, no file named) only when memory runs out.
  Result<void> Add(std::string_view name, std::span<const uint8_t> bytes, bool deflate);
  // The whole archive, its members in the order added, handed to `write` piece by piece; a failure
  // of `write` ends it and is returned. Once only.
  Result<void> Finish(const std::function<Result<void>(std::string_view)>& write);

 private:
  struct Members;
  std::unique_ptr<Members> members_;
};
