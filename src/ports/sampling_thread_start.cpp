#include "ports/sampling_thread_start.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include "ports/realtime_priority.h"
#include "ports/sampling_cpus.h"
#include "ports/sampling_memory.h"

namespace {

// Reserved for each thread; only the top kSamplingStackTouched bytes are faulted in and locked.
constexpr size_t kStackBytes = 1024 * 1024;

void* ThreadMain(void* argument) {
  auto& self = *static_cast<SamplingWorker*>(argument);
  char name[16];
  snprintf(name, sizeof name, "lpt-sampler-%u", self.index);
  pthread_setname_np(pthread_self(), name);
  PrefaultThisStack();
  {
    std::lock_guard lock(self.mutex);
    self.tid = gettid();
  }
  self.wake.notify_all();
  int home = -1;
  std::vector<int> cpus;
  {
    std::unique_lock lock(self.mutex);
    self.wake.wait(lock, [&] { return self.placed || self.exit; });
    if (self.exit) return nullptr;
    home = self.homeCpu;
    cpus = self.cpus;
  }
  if (home >= 0) {
    // First onto the home processor, then free to leave it: the thread is woken there again as
    // long as no real-time thread of the same or a higher priority runs there (another
    // analyser's sampler, which would otherwise block it for a whole turn). Refused (the cpuset
    // changed meanwhile), the thread runs where the system lets it.
    (void)SetThreadCpus(0, {home});
    (void)SetThreadCpus(0, cpus);
  }
  {
    std::lock_guard lock(self.mutex);
    self.settled = true;
  }
  self.wake.notify_all();
  self.loop(self);
  return nullptr;
}

// Tells the worker where to run (home -1: anywhere) and waits until it runs there.
void Place(SamplingWorker& worker, int home, const std::vector<int>& cpus) {
  std::unique_lock lock(worker.mutex);
  worker.homeCpu = home;
  worker.cpus = cpus;
  worker.placed = true;
  worker.wake.notify_all();
  worker.wake.wait(lock, [&] { return worker.settled; });
}

}  // namespace

void EndSamplingWorkers(SamplingWorkers& workers, unsigned first, unsigned count) {
  for (unsigned i = first; i < count; ++i) {
    {
      std::lock_guard lock(workers[i].mutex);
      workers[i].exit = true;
    }
    workers[i].wake.notify_all();
  }
  for (unsigned i = first; i < count; ++i) pthread_join(workers[i].handle, nullptr);
}

Result<SamplingThreadReport> StartSamplingWorkers(SamplingWorkers& workers, SamplingProcessorClaim& claim,
                                                  bool wantRealtime, int priority,
                                                  const std::function<void(SamplingWorker&)>& loop) {
  const std::vector<int> cpus = AllowedCpusHighestFirst();
  const bool twoCpus = cpus.size() >= 2;
  // The partner is there only for real-time priority: an ordinary thread can be preempted at any
  // moment anyway, and a hand-over to one would only add a moment where that happens (measured:
  // the ordinary partner, spinning ready, descheduled for a time slice of 4 ms just as it took over).
  const unsigned wanted = wantRealtime && twoCpus ? 2 : 1;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  // Ordinary until granted, even where the caller runs at real-time priority itself (chrt).
  sched_param ordinary{};
  pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
  pthread_attr_setschedparam(&attributes, &ordinary);
  SamplingThreadReport report;
  int secondThreadError = 0;
  for (unsigned i = 0; i < wanted; ++i) {
    workers[i].index = i;
    workers[i].loop = loop;
    const int error = pthread_create(&workers[i].handle, &attributes, &ThreadMain, &workers[i]);
    if (error != 0) {
      if (i == 0) {
        pthread_attr_destroy(&attributes);
        return Failure{Operation::StartSampling, error, {}};
      }
      secondThreadError = error;  // one thread then, without hand-over
      break;
    }
    ++report.threads;
  }
  pthread_attr_destroy(&attributes);
  for (unsigned i = 0; i < report.threads; ++i) {
    std::unique_lock lock(workers[i].mutex);
    workers[i].wake.wait(lock, [&] { return workers[i].tid != 0; });
  }

  if (wantRealtime && report.threads < 2) {
    // One thread at real-time priority on the only processor would stop the window and the
    // writer of the capture for as long as a run lasts, and the kernel would stop it in turn.
    // Without its partner a thread has no rest either.
    report.granted = secondThreadError != 0 ? RealtimeNotGranted(secondThreadError)
                                               : Failure{Operation::GrantRealtime, refusal::kOnlyOneProcessor, {}};
  } else if (wantRealtime && cpus.size() == 2 && !claim.Take(cpus)) {
    // Another analyser samples at real-time priority on these two processors: a second pair of
    // real-time threads would keep both busy, and neither analyser would have a processor free
    // for its hand-overs. Ordinary priority shares them with the rest of the machine.
    EndSamplingWorkers(workers, 1, report.threads);
    report.threads = 1;
    report.granted = Failure{Operation::GrantRealtime, refusal::kProcessorsTaken, {}};
  } else if (wantRealtime) {
    const RealtimeRequest requests[2] = {RequestRealtime(workers[0].tid, priority),
                                         RequestRealtime(workers[1].tid, priority)};
    if (requests[0].granted && requests[1].granted) {
      report.realtime = true;
    } else {
      if (requests[0].granted) ReturnToOrdinaryScheduling(workers[0].tid);
      EndSamplingWorkers(workers, 1, report.threads);
      report.threads = 1;
      report.granted = RealtimeNotGranted(requests[0].granted ? requests[1] : requests[0]);
    }
  }
  if (!report.realtime) {
    claim.Release();
    Place(workers[0], -1, {});
    return report;
  }
  // Homes on the two highest processors, and leave to move to any allowed one but CPU 0 (which
  // takes most interrupts) when the home is taken. Never pinned to one: two analysers pinned to
  // the same two processors at the same priority would block each other's hand-overs for good
  // (measured: three test processes spinning for 14 minutes). The turns still rest every
  // processor, because a thread runs a whole turn where it started it, and a thread that spins
  // ready cannot be on the processor of the thread whose turn it takes.
  std::vector<int> movable = cpus;
  if (movable.size() >= 3 && movable.back() == 0) movable.pop_back();
  report.sharesProcessors = cpus.size() == 2;
  Place(workers[0], cpus[0], movable);
  Place(workers[1], cpus[1], movable);
  // At real-time priority a page fault is the one hold-up left that the sampler brings on itself.
  if (const int error = LockProcessPagesAsTouched(); error != 0)
    report.granted = Failure{Operation::LockMemory, error, {}};
  else
    report.memoryLocked = true;
  return report;
}
