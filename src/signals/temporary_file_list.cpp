/*
 * Holds up to 16 paths in static storage with lock-free flags, so a signal handler can unlink them
 * without taking a lock or allocating.
 */
#include "signals/temporary_file_list.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {
constexpr int kSlots = 16;

struct Slot {
  std::atomic<bool> taken{false};  // claimed by a writer
  std::atomic<bool> noted{false};  // `path` holds a file to remove
  char path[PATH_MAX];
};
Slot slots[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");
}  // namespace

int NoteTemporaryFile(const std::string& path) {
  // A path of PATH_MAX bytes or more leaves no room for its terminating null.
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    // Set only after the copy: a handler that interrupts it skips the half-written name.
    slots[i].noted.store(true);
    return i;
  }
  return -1;
}

void ForgetTemporaryFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Cleared before `taken`: otherwise a new writer could overwrite a path still marked for
  // removal.
  slots[slot].noted.store(false);
  slots[slot].taken.store(false);
}

void RemoveTemporaryFilesNow() {
  for (Slot& slot : slots)
    if (slot.noted.load()) unlink(slot.path);
}
