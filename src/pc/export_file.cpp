#include "pc/export_file.h"

#include "core/failure_text.h"
#include "host/host.h"

std::string ExportStem(const WallTime& t) { return "lpt-" + CompactStamp(t); }

std::string ExportNotice(const std::string& wanted, const NewFile& file) {
  if (file.written.ok()) return file.path + " geschrieben";
  // Only the directory's flush failed: the file is there, but a power cut could still lose it.
  if (!file.path.empty())
    return file.path + " geschrieben, aber nicht sicher auf dem Datenträger: " + FailureReason(file.written.WhatFailed());
  return wanted + " nicht geschrieben: " + FailureReason(file.written.WhatFailed());
}

NewFile WriteExport(Host& host, const WallTime& t, const std::string& extension, std::span<const uint8_t> data) {
  const std::string stem = ExportStem(t);
  const NewFile file = WriteNewFile(stem, extension, data);
  host.ShowNotice(ExportNotice(stem + extension, file));
  return file;
}
