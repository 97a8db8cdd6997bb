#pragma once
// Lowers the file size limit while the object lives: every write past it fails as on a full disk,
// for root as well. The process takes the program's signal policy first, as main does: SIGXFSZ,
// which would end it at the first write past the limit, is ignored, and the write fails with EFBIG.
#include <sys/resource.h>

#include "signals/process_signals.h"

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    InstallProcessSignals();
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};
