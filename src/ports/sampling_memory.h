#pragma once
// Keeping the sampler's memory in RAM, so that no page fault cuts a hole into the sample train.
// All of it is best effort: without the rights (or over the lock limit) the pages stay ordinary
// pages and the sampling runs as it is.
#include <cstddef>

// Locks a buffer the sampling threads write into (the capture image, the ring of chunks) and
// faults it in now. The pages stay locked until they are unmapped (a large buffer when it is
// freed), so lock buffers that live as long as the sampling does.
void LockSamplingMemory(const void* data, size_t bytes);

// Locks the pages the process holds now and, as they are first touched, the rest of the mappings
// it has now: code and data of the sampling loop stay in RAM once they have run. No MCL_FUTURE:
// with it, any later allocation beyond RLIMIT_MEMLOCK would fail. Returns 0, or the errno of the
// refusal (ENOMEM: the process's address space is larger than the lock limit and CAP_IPC_LOCK is
// missing, and not even the program's own code and data fit into it: where they do, those alone
// are locked, and that counts as the lock).
int LockProcessPagesAsTouched();

// Faults in and locks the top kSamplingStackTouched bytes of the calling thread's stack (what the
// thread's steps will use), so that the first deep call of a step does not wait for the kernel.
constexpr size_t kSamplingStackTouched = 128 * 1024;
void PrefaultThisStack();
