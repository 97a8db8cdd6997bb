#include "files/atomic_file.h"

#include "files/output_target.h"

int WriteFileAtomically(const std::string& path, std::span<const uint8_t> data) {
  int error = 0;
  std::optional<OutputTarget> target = OutputTarget::OpenReplacing(path, error);
  if (!target) return error;
  if (const int written = target->Write(data); written != 0) return written;  // abandoned as it goes
  return target->Commit();
}
