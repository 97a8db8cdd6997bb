#pragma once
// The processors the sampling threads may be pinned to.
#include <sys/types.h>

#include <vector>

// The processors the calling thread may run on (its affinity, narrowed by taskset or a cgroup),
// highest number first. CPU 0 comes last: it takes most of the interrupts and the kernel's
// housekeeping, so a sampler is better off anywhere else.
std::vector<int> AllowedCpusHighestFirst();

// Pins thread `tid` to one processor. False when the system refused (the cpuset changed).
bool PinThreadToCpu(pid_t tid, int cpu);
