#include "signals/temporary_file_list.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {
constexpr int kSlots = 16;

struct Slot {
  std::atomic<bool> taken{false};   // claimed by a writer
  std::atomic<bool> filling{false}; // its file is being made: wait before looking at `noted`
  std::atomic<bool> noted{false};   // `path` holds a file to remove
  char path[PATH_MAX];
};
Slot slots[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");
}  // namespace

int ReserveTemporaryFile() {
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
    slots[i].filling.store(true);
    return i;
  }
  return -1;
}

void NoteTemporaryFile(int slot, const std::string& path) {
  if (slot < 0 || slot >= kSlots) return;
  if (!path.empty() && path.size() < PATH_MAX) {
    std::memcpy(slots[slot].path, path.c_str(), path.size() + 1);
    slots[slot].noted.store(true);
  }
  slots[slot].filling.store(false);
  if (!slots[slot].noted.load()) slots[slot].taken.store(false);
}

void ForgetTemporaryFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Cleared before `taken`: otherwise a new writer could overwrite a path still marked for
  // removal.
  slots[slot].noted.store(false);
  slots[slot].taken.store(false);
}

void RemoveTemporaryFilesNow() {
  for (Slot& slot : slots) {
    // The maker, its signals blocked, is between its one system call and the note: a moment.
    while (slot.filling.load()) {
      const timespec pause{0, 100000};
      nanosleep(&pause, nullptr);  // async-signal-safe
    }
    if (slot.noted.load()) unlink(slot.path);
  }
}
