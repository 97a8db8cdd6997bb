#pragma once
// The start of the threads that read the port (ports/sampling_threads.h runs the steps on them):
// ordinary threads first, then real-time priority asked for each; where it is granted on two
// processors, each thread homes on one of them and the process's memory is locked. What was
// granted comes back as a report; a thread that cannot be started at all, as a failure.
//
// The threads home on the two highest allowed CPUs and may leave them for any other but CPU 0
// when a real-time thread of the same priority holds one (another analyser's): pinned, two
// analysers would block each other's hand-overs.
//
// Where the process may use only two processors, they are the ones the rest of the machine runs on
// too: the threads take them only with a claim of both (ports/sampling_processor_claim.h), so a
// second analyser there samples at ordinary priority, and the turns are short (ports/
// sampling_threads.h).
//
// Only these threads get real-time priority, never the caller's (the window's, the writer's).
// Where the system does not grant it (or only one processor is allowed), one thread runs every
// step at ordinary priority, unpinned: an ordinary thread is not throttled, and a hand-over to one
// would only add a moment where it can be preempted.
#include <pthread.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/failure.h"
#include "ports/sampling_processor_claim.h"

// One thread that reads the port: what its start and the turns it takes share.
struct SamplingWorker {
  unsigned index = 0;
  pthread_t handle{};
  pid_t tid = 0;          // under `mutex` until the start has it
  std::mutex mutex;
  std::condition_variable wake;
  bool exit = false;      // under `mutex`: the thread ends
  // Under `mutex`: where to run, set once by the start (placed), and the thread's answer that it
  // runs there (settled). A home of -1: anywhere, as the caller may.
  bool placed = false;
  bool settled = false;
  int homeCpu = -1;
  std::vector<int> cpus;
  std::function<void(SamplingWorker&)> loop;  // what the thread runs once placed
  // The turns' (ports/sampling_threads.cpp): under `mutex`, a call to take `callBaton` (run it or
  // spin ready for its change); and the baton this thread spins on, ready to take the next step.
  bool called = false;
  uint64_t callBaton = 0;
  static constexpr uint64_t kNotReady = UINT64_MAX;
  alignas(64) std::atomic<uint64_t> readyFor{kNotReady};
};
using SamplingWorkers = std::array<SamplingWorker, 2>;

// What the start got from the system.
struct SamplingThreadReport {
  unsigned threads = 0;       // 2: real-time priority on two processors, taking turns; else 1
  bool realtime = false;      // SCHED_FIFO granted to the threads
  bool memoryLocked = false;  // and with it the process's memory locked (mlockall)
  // The two threads have the only two processors allowed, which everything else needs as well.
  bool sharesProcessors = false;
  // What the sampling runs without: real-time priority (GrantRealtime), or with it the memory lock
  // (LockMemory). Ok where both were granted or real-time priority was not asked for.
  Result<void> granted;
};

// Starts the workers, each running `loop` once it is placed, until it sees its `exit`: two where
// `wantRealtime` and two processors are allowed (then real-time priority at `priority`, 1..99, or
// the RLIMIT_RTPRIO grant where that is lower), else one. On two processors only, `claim` is taken
// for them and held while real-time priority is. The failure (StartSampling) where not even one
// thread starts.
Result<SamplingThreadReport> StartSamplingWorkers(SamplingWorkers& workers, SamplingProcessorClaim& claim,
                                                  bool wantRealtime, int priority,
                                                  const std::function<void(SamplingWorker&)>& loop);

// Ends workers `first` to `count` - 1 and waits for them.
void EndSamplingWorkers(SamplingWorkers& workers, unsigned first, unsigned count);
