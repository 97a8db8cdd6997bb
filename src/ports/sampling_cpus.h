#pragma once
// The processors the sampling threads run on.
#include <sys/types.h>

#include <vector>

// The processors the calling thread may run on (its affinity, narrowed by taskset or a cgroup),
// highest number first. CPU 0 comes last: it takes most of the interrupts and the kernel's
// housekeeping, so a sampler is better off anywhere else.
std::vector<int> AllowedCpusHighestFirst();

// Lets thread `tid` (0: the calling thread) run on these processors only; the calling thread
// moves there at once. False when the system refused (the cpuset changed).
bool SetThreadCpus(pid_t tid, const std::vector<int>& cpus);
inline bool PinThreadToCpu(pid_t tid, int cpu) { return SetThreadCpus(tid, {cpu}); }
