#include "files/new_file.h"

#include <cerrno>

#include "files/directory_sync.h"
#include "signals/process_signals.h"
#include "files/temporary_file.h"

namespace {
constexpr int kHighestNumber = 9999;
}  // namespace

std::string NumberedName(const std::string& stem, const std::string& extension, int n) {
  return n <= 1 ? stem + extension : stem + "-" + std::to_string(n) + extension;
}

NewFile WriteNewFile(const std::string& stem, const std::string& extension, std::span<const uint8_t> data) {
  const std::string wanted = stem + extension;
  // The file is complete once written; a second stop signal waits until it has its name.
  const HeldStopSignals held;
  Result<TemporaryFile> temporary = TemporaryFile::CreateBeside(wanted, wanted);
  if (!temporary) return {temporary.WhatFailed(), {}};
  if (Result<void> written = temporary->Write(data); !written.ok()) return {written, {}};
  if (Result<void> finished = temporary->Finish(TemporaryFile::OrdinaryMode()); !finished.ok()) return {finished, {}};

  Result<void> named = Failure{Operation::WriteOutput, EEXIST, wanted};
  std::string path;
  for (int n = 1; n <= kHighestNumber && !named.ok() && named.WhatFailed().error == EEXIST; ++n) {
    path = NumberedName(stem, extension, n);
    named = temporary->TakeNewName(path);
  }
  if (!named.ok()) return {named, {}};
  // As for an atomic write: until the directory is on the disk, a power cut can lose the name.
  return {SyncDirectoryOf(path, wanted), path};
}
