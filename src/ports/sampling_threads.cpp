#include "ports/sampling_threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/failure_text.h"
#include "ports/realtime_priority.h"
#include "ports/sampling_cpus.h"
#include "ports/spin_pause.h"

namespace {

// The baton says which thread may run steps: a sequence number that grows with every change, and
// in its low two bits the owner (thread 0 or 1, or nobody between runs). Only the owner changes
// it; a thread spinning ready waits for the value it was called with to change.
constexpr unsigned kNobody = 2;
constexpr uint64_t Baton(uint64_t sequence, unsigned owner) { return sequence << 2 | owner; }
constexpr unsigned OwnerOf(uint64_t baton) { return static_cast<unsigned>(baton & 3); }
constexpr uint64_t Passed(uint64_t baton, unsigned owner) { return Baton((baton >> 2) + 1, owner); }
constexpr uint64_t kNotReady = UINT64_MAX;

// Reserved for each thread; only the top kSamplingStackTouched bytes are faulted in and locked.
constexpr size_t kStackBytes = 1024 * 1024;

uint64_t NonNegativeNs(Duration d) {
  return d.Picoseconds() <= 0 ? 0 : static_cast<uint64_t>(d.Picoseconds() / 1000);
}

}  // namespace

struct SamplingThreads::Shared {
  struct Worker {
    Shared* shared = nullptr;
    unsigned index = 0;
    pthread_t handle{};
    pid_t tid = 0;          // under `mutex` until the constructor has it
    std::mutex mutex;
    std::condition_variable wake;
    bool called = false;    // under `mutex`: take `callBaton` (run it or spin ready for its change)
    uint64_t callBaton = 0;
    bool exit = false;      // under `mutex`
    // Under `mutex`: where to run, set once by the constructor (placed), and the thread's answer
    // that it runs there (settled). A home of -1: anywhere, as the caller may.
    bool placed = false;
    bool settled = false;
    int homeCpu = -1;
    std::vector<int> cpus;
    // The baton this thread spins on, ready to take the next step (kNotReady otherwise).
    alignas(64) std::atomic<uint64_t> readyFor{kNotReady};
  };

  Shared(Clock& c, const Settings& s)
      : clock(c), settings(s), turnNs(NonNegativeNs(s.turn)),
        callNs(s.lead < s.turn ? NonNegativeNs(s.turn - s.lead) : 0) {}

  void Start();
  // Ends the threads from `first` on (all of them: 0) and waits for them.
  void EndWorkersFrom(unsigned first);
  static void* ThreadMain(void* worker);
  // Tells thread i where to run (home -1: anywhere) and waits until it runs there.
  void Place(unsigned i, int home, const std::vector<int>& cpus);
  void WorkerLoop(Worker& self);
  void RunTurn(unsigned me, uint64_t held);
  void FinishRun(unsigned me, uint64_t held);
  void Call(unsigned who, uint64_t baton);

  Clock& clock;
  const Settings settings;
  const uint64_t turnNs, callNs;
  unsigned workerCount = 0;
  bool handsOver = false;
  bool realtime = false;
  bool memoryLocked = false;
  std::string notGranted;

  std::array<Worker, 2> workers;
  alignas(64) std::atomic<uint64_t> baton{Baton(0, kNobody)};
  // Written by the owner (or by Run() before the first call) before the baton moves on, read by
  // the next owner after it took it: the baton's release and acquire order them.
  uint64_t turnStartNs = 0;
  const std::function<bool()>* step = nullptr;
  std::exception_ptr failure;
  unsigned lastOwner = 0;
  uint64_t lastEndNs = 0;
  bool ranBefore = false;

  std::mutex runMutex;  // one Run() at a time
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;    // under doneMutex
};

void* SamplingThreads::Shared::ThreadMain(void* argument) {
  auto& self = *static_cast<Worker*>(argument);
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
    // analyser's sampler, which would otherwise block it for a whole turn).
    SetThreadCpus(0, {home});
    SetThreadCpus(0, cpus);
  }
  {
    std::lock_guard lock(self.mutex);
    self.settled = true;
  }
  self.wake.notify_all();
  self.shared->WorkerLoop(self);
  return nullptr;
}

void SamplingThreads::Shared::Place(unsigned i, int home, const std::vector<int>& cpus) {
  Worker& worker = workers[i];
  std::unique_lock lock(worker.mutex);
  worker.homeCpu = home;
  worker.cpus = cpus;
  worker.placed = true;
  worker.wake.notify_all();
  worker.wake.wait(lock, [&] { return worker.settled; });
}

void SamplingThreads::Shared::Start() {
  const std::vector<int> cpus = AllowedCpusHighestFirst();
  const bool twoCpus = cpus.size() >= 2;
  // The partner is there only for real-time priority: an ordinary thread can be preempted at any
  // moment anyway, and a hand-over to one would only add a moment where that happens (measured:
  // the ordinary partner, spinning ready, descheduled for a time slice of 4 ms just as it took over).
  const unsigned wanted = settings.wantRealtime && twoCpus ? 2 : 1;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  // Ordinary until granted, even where the caller runs at real-time priority itself (chrt).
  sched_param ordinary{};
  pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
  pthread_attr_setschedparam(&attributes, &ordinary);
  int secondThreadError = 0;
  for (unsigned i = 0; i < wanted; ++i) {
    workers[i].shared = this;
    workers[i].index = i;
    const int error = pthread_create(&workers[i].handle, &attributes, &ThreadMain, &workers[i]);
    if (error != 0) {
      if (i == 0) {
        pthread_attr_destroy(&attributes);
        throw std::runtime_error("der Abtast-Thread lässt sich nicht starten: " + ErrorReason(error));
      }
      secondThreadError = error;  // one thread then, without hand-over
      break;
    }
    ++workerCount;
  }
  pthread_attr_destroy(&attributes);
  for (unsigned i = 0; i < workerCount; ++i) {
    std::unique_lock lock(workers[i].mutex);
    workers[i].wake.wait(lock, [&] { return workers[i].tid != 0; });
  }

  if (settings.wantRealtime && workerCount < 2) {
    // One thread at real-time priority on the only processor would stop the window and the
    // writer of the capture for as long as a run lasts, and the kernel would stop it in turn.
    // Without its partner a thread has no rest either.
    notGranted = secondThreadError != 0 ? RealtimeRefusedText(secondThreadError) : RealtimeOneCpuText();
  } else if (settings.wantRealtime) {
    const RealtimeRequest requests[2] = {RequestRealtime(workers[0].tid, settings.priority),
                                         RequestRealtime(workers[1].tid, settings.priority)};
    if (requests[0].granted && requests[1].granted) {
      realtime = true;
      handsOver = true;
    } else {
      if (requests[0].granted) ReturnToOrdinaryScheduling(workers[0].tid);
      EndWorkersFrom(1);
      notGranted = RealtimeRefusedText(requests[0].granted ? requests[1].error : requests[0].error);
    }
  }
  if (!realtime) {
    Place(0, -1, {});
    return;
  }
  // Homes on the two highest processors, and leave to move to any allowed one but CPU 0 (which
  // takes most interrupts) when the home is taken. Never pinned to one: two analysers pinned to
  // the same two processors at the same priority would block each other's hand-overs for good
  // (measured: three test processes spinning for 14 minutes). The turns still rest every
  // processor, because a thread runs a whole turn where it started it, and a thread that spins
  // ready cannot be on the processor of the thread whose turn it takes.
  std::vector<int> movable = cpus;
  if (movable.size() >= 3 && movable.back() == 0) movable.pop_back();
  Place(0, cpus[0], movable);
  Place(1, cpus[1], movable);
  // At real-time priority a page fault is the one hold-up left that the sampler brings on itself.
  if (const int error = LockProcessPagesAsTouched(); error != 0) notGranted = MemoryNotLockedText(error);
  else memoryLocked = true;
}

void SamplingThreads::Shared::EndWorkersFrom(unsigned first) {
  for (unsigned i = first; i < workerCount; ++i) {
    {
      std::lock_guard lock(workers[i].mutex);
      workers[i].exit = true;
    }
    workers[i].wake.notify_one();
  }
  for (unsigned i = first; i < workerCount; ++i) pthread_join(workers[i].handle, nullptr);
  workerCount = first;
}

void SamplingThreads::Shared::Call(unsigned who, uint64_t value) {
  Worker& worker = workers[who];
  {
    std::lock_guard lock(worker.mutex);
    worker.called = true;
    worker.callBaton = value;
  }
  worker.wake.notify_one();
}

void SamplingThreads::Shared::WorkerLoop(Worker& self) {
  const unsigned me = self.index;
  for (;;) {
    uint64_t call;
    {
      std::unique_lock lock(self.mutex);
      self.wake.wait(lock, [&] { return self.called || self.exit; });
      if (self.exit) return;
      self.called = false;
      call = self.callBaton;
    }
    uint64_t current = baton.load(std::memory_order_acquire);
    // A call that came too late (the turn it was for is over) is dropped: the call for the
    // present turn follows or has already been taken through the spin below.
    if (current != call) continue;
    if (OwnerOf(call) != me) {
      self.readyFor.store(call, std::memory_order_release);
      while ((current = baton.load(std::memory_order_acquire)) == call) SpinPause();
      self.readyFor.store(kNotReady, std::memory_order_relaxed);
    }
    if (OwnerOf(current) == me) RunTurn(me, current);
  }
}

void SamplingThreads::Shared::RunTurn(unsigned me, uint64_t held) {
  const unsigned other = me ^ 1;
  bool otherCalled = false;
  for (;;) {
    bool more = false;
    try {
      more = (*step)();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!more) {
      FinishRun(me, held);
      return;
    }
    if (!handsOver) continue;
    const uint64_t now = clock.NowNs();
    const uint64_t busy = now > turnStartNs ? now - turnStartNs : 0;
    if (busy < callNs) continue;
    if (!otherCalled) {
      Call(other, held);
      otherCalled = true;
    }
    if (busy >= turnNs && workers[other].readyFor.load(std::memory_order_acquire) == held) {
      turnStartNs = now;
      baton.store(Passed(held, other), std::memory_order_release);
      return;
    }
  }
}

void SamplingThreads::Shared::FinishRun(unsigned me, uint64_t held) {
  lastOwner = me;
  lastEndNs = clock.NowNs();
  // A thread spinning ready for this turn sees the change and goes back to sleep.
  baton.store(Passed(held, kNobody), std::memory_order_release);
  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  doneSignal.notify_one();
}

SamplingThreads::SamplingThreads(Clock& clock) : SamplingThreads(clock, Settings{}) {}

SamplingThreads::SamplingThreads(Clock& clock, Settings settings)
    : shared_(std::make_unique<Shared>(clock, settings)) {
  shared_->Start();
}

SamplingThreads::~SamplingThreads() { shared_->EndWorkersFrom(0); }

void SamplingThreads::RunAlongside(const std::function<bool()>& step, uint64_t periodNs,
                                   const std::function<void()>& aside) {
  Shared& s = *shared_;
  std::lock_guard runLock(s.runMutex);
  s.step = &step;
  s.failure = nullptr;
  {
    std::lock_guard lock(s.doneMutex);
    s.done = false;
  }
  // The first step waits for a sleeping thread's wake-up either way, so the run may start on
  // whichever thread the turns call for. A pause of a whole turn rested the processor: a new turn
  // there. A shorter pause did not: the turn goes on from where it began, and where it is about
  // to end, the other thread (resting since it handed over) takes the run. Short runs with short
  // pauses (the trigger's wait in slices) thus take turns too, though none lasts long enough for
  // a hand-over inside it.
  const uint64_t now = s.clock.NowNs();
  unsigned first = s.lastOwner;
  if (!s.ranBefore || now - s.lastEndNs >= s.turnNs) {
    s.turnStartNs = now;
  } else if (s.handsOver && now - s.turnStartNs >= s.callNs) {
    s.turnStartNs = now;
    first ^= 1;
  }
  s.ranBefore = true;
  const uint64_t baton = Passed(s.baton.load(std::memory_order_relaxed), first);
  s.baton.store(baton, std::memory_order_release);
  s.Call(first, baton);
  {
    std::unique_lock lock(s.doneMutex);
    if (aside) {
      const auto period = std::chrono::nanoseconds(periodNs);
      while (!s.doneSignal.wait_for(lock, period, [&] { return s.done; })) {
        lock.unlock();
        aside();
        lock.lock();
      }
    } else {
      s.doneSignal.wait(lock, [&] { return s.done; });
    }
  }
  s.step = nullptr;
  if (s.failure) std::rethrow_exception(std::exchange(s.failure, nullptr));
}

bool SamplingThreads::Realtime() const { return shared_->realtime; }
const std::string& SamplingThreads::NotGrantedText() const { return shared_->notGranted; }
bool SamplingThreads::HandsOver() const { return shared_->handsOver; }
bool SamplingThreads::MemoryLocked() const { return shared_->memoryLocked; }
