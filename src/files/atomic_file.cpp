/*
 * Opens, writes and commits one OutputTarget; a failure in either earlier step skips Commit.
 */
#include "files/atomic_file.h"

#include "files/output_target.h"

Result<void> WriteFileAtomically(const std::string& path, std::span<const uint8_t> data) {
  LPT_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::OpenReplacing(path));
  LPT_TRY(target.Write(data));  // abandoned as it goes
  return target.Commit();
}
