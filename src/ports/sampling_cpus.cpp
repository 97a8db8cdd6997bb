/*
 * Reads and sets thread affinity through masks sized at run time, so processor numbers beyond a
 * fixed cpu_set_t fit.
 */
#include "ports/sampling_cpus.h"

#include <sched.h>

#include <algorithm>
#include <memory>

std::vector<int> AllowedCpusHighestFirst() {
  // The mask may need more bits than cpu_set_t has on a very large machine: grow until it fits.
  for (int bits = CPU_SETSIZE; bits <= (1 << 20); bits *= 2) {
    const size_t bytes = CPU_ALLOC_SIZE(bits);
    std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(bits), [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) return {};
    CPU_ZERO_S(bytes, set.get());
    // Any error leads to the next size, 1024, 2048 and so on up to 1048576 bits, and then to an
    // empty list.
    if (sched_getaffinity(0, bytes, set.get()) != 0) continue;
    std::vector<int> cpus;
    for (int cpu = bits - 1; cpu >= 0; --cpu) {
      if (CPU_ISSET_S(cpu, bytes, set.get())) cpus.push_back(cpu);
    }
    return cpus;
  }
  return {};
}

bool SetThreadCpus(pid_t tid, const std::vector<int>& cpus) {
  // max_element of an empty list would give end(), which must not be dereferenced.
  if (cpus.empty()) return false;
  // Bits count from 0, so processor 1500 needs 1501 of them.
  const int bits = std::max(CPU_SETSIZE, *std::max_element(cpus.begin(), cpus.end()) + 1);
  const size_t bytes = CPU_ALLOC_SIZE(bits);
  std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(bits), [](cpu_set_t* s) { CPU_FREE(s); });
  if (!set) return false;
  CPU_ZERO_S(bytes, set.get());
  for (const int cpu : cpus) CPU_SET_S(cpu, bytes, set.get());
  return sched_setaffinity(tid, bytes, set.get()) == 0;
}
