#include "ports/sampling_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

void LockSamplingMemory(const void* data, size_t bytes) {
  if (data == nullptr || bytes == 0) return;
  // mlock faults the pages in itself. Refused (over RLIMIT_MEMLOCK), the buffer stays as it is:
  // touching it here could not help, a read of an untouched page maps only the shared zero page.
  (void)mlock(data, bytes);
}

int LockProcessPagesAsTouched() { return mlockall(MCL_CURRENT | MCL_ONFAULT) == 0 ? 0 : errno; }

// noinline: the area must be a frame of its own below the caller's, at the top of the stack.
__attribute__((noinline)) void PrefaultThisStack() {
  volatile unsigned char area[kSamplingStackTouched];
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Written, not read: a read would map the shared zero page and the first store would fault again.
  for (size_t offset = 0; offset < sizeof area; offset += page) area[offset] = 0;
  area[sizeof area - 1] = 0;
  (void)mlock(const_cast<unsigned char*>(area), sizeof area);
}
