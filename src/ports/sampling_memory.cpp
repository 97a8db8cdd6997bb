#include "ports/sampling_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The program's own mappings (its code, data and bss, as /proc/self/maps names the executable),
// locked as they are touched. Returns false where one of them cannot be.
bool LockOwnMappings() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return false;
  exe[length] = '\0';
  FILE* maps = fopen("/proc/self/maps", "re");
  if (!maps) return false;
  bool locked = false, refused = false;
  char line[PATH_MAX + 128];
  while (fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0;
    int pathAt = 0;
    if (sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2 || pathAt == 0) continue;
    std::string path = line + pathAt;
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    if (path != exe) continue;
    if (mlock2(reinterpret_cast<void*>(start), end - start, MLOCK_ONFAULT) == 0) locked = true; else refused = true;
  }
  fclose(maps);
  return locked && !refused;
}

}  // namespace

void LockSamplingMemory(const void* data, size_t bytes) {
  if (data == nullptr || bytes == 0) return;
  // mlock faults the pages in itself. Refused (over RLIMIT_MEMLOCK), the buffer stays as it is:
  // touching it here could not help, a read of an untouched page maps only the shared zero page.
  (void)mlock(data, bytes);
}

int LockProcessPagesAsTouched() {
  if (mlockall(MCL_CURRENT | MCL_ONFAULT) == 0) return 0;
  const int error = errno;
  // Over RLIMIT_MEMLOCK (a desktop user's 8 MB on Debian 13, where real-time priority came from
  // RealtimeKit, which grants no lock): what the sampling runs through of its own instead, the
  // program's code and data; its stacks and buffers are locked by themselves.
  if (error == ENOMEM && LockOwnMappings()) return 0;
  return error;
}

// noinline: the area must be a frame of its own below the caller's, at the top of the stack.
__attribute__((noinline)) void PrefaultThisStack() {
  volatile unsigned char area[kSamplingStackTouched];
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Written, not read: a read would map the shared zero page and the first store would fault again.
  for (size_t offset = 0; offset < sizeof area; offset += page) area[offset] = 0;
  area[sizeof area - 1] = 0;
  (void)mlock(const_cast<unsigned char*>(area), sizeof area);
}
