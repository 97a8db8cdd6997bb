#include "core/stop_request.h"

#include "core/program_exit.h"

namespace {
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "written from a signal handler");
}  // namespace

const std::atomic<int>& FirstStopSignalAtomic() { return received; }

int FirstStopSignal() { return received.load(std::memory_order_relaxed); }

bool NoteStopSignal(int signal) {
  int none = 0;
  // Succeeds only while the value is still 0, so a later signal cannot replace the first.
  return received.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

// Thrown, not returned: it is called from Host::Service(), which every wait of the analyser calls
// with no way to hand a result up (core/program_exit.h).
void EndProgramOnStopSignal() {
  if (const int signal = FirstStopSignal()) EndProgram(StopStatus(signal));
}

void ClearStopSignal() { received.store(0, std::memory_order_relaxed); }
