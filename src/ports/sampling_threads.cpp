#include "ports/sampling_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

#include <sys/resource.h>
#include <time.h>

#include "ports/spin_pause.h"

namespace {

// The baton says which thread may run steps: a sequence number that grows with every change, and
// in its low two bits the owner (thread 0 or 1, or nobody between runs). Only the owner changes
// it; a thread spinning ready waits for the value it was called with to change.
constexpr unsigned kNobody = 2;
constexpr uint64_t Baton(uint64_t sequence, unsigned owner) { return sequence << 2 | owner; }
constexpr unsigned OwnerOf(uint64_t baton) { return static_cast<unsigned>(baton & 3); }
// The baton after `baton`, handed to `owner`.
constexpr uint64_t HandedTo(uint64_t baton, unsigned owner) { return Baton((baton >> 2) + 1, owner); }

uint64_t NonNegativeNs(Duration d) {
  return d.Picoseconds() <= 0 ? 0 : static_cast<uint64_t>(d.Picoseconds() / 1000);
}

// The time the kernel counts a real-time thread's run in, never the injected clock of the turns
// (a test's clock moves by steps, the kernel's count does not).
uint64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

// RLIMIT_RTTIME's soft value, the one that sends SIGXCPU; zero where there is none.
uint64_t RealtimeRunLimitNs() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<uint64_t>(limit.rlim_cur) * 1000;
}

// How long a thread runs before it has to sleep, for a limit of `limitNs`: the kernel counts in
// ticks (4 ms at Debian's 250 Hz) and checks at each, so a quarter of the limit, and at least
// 10 ms, stays free; never less than half the limit.
uint64_t RunBudgetNs(uint64_t limitNs) {
  if (limitNs == 0) return 0;
  const uint64_t margin = std::max<uint64_t>(limitNs / 4, 10'000'000);
  return std::max(limitNs > margin ? limitNs - margin : 0, limitNs / 2);
}

// A sleep that surely blocks (a timer in the future), which resets the kernel's count. A wait on
// the condition variable that came back at once may not have slept at all: it counts as a sleep
// only after this long.
constexpr uint64_t kRestNs = 100'000;

}  // namespace

struct SamplingThreads::Shared {
  Shared(Clock& c, const Settings& s) : clock(c), settings(s) { SetTurn(s.turn, s.lead); }

  void SetTurn(Duration turn, Duration lead) {
    turnNs = NonNegativeNs(turn);
    callNs = lead < turn ? NonNegativeNs(turn - lead) : 0;
  }

  // Once real-time priority is granted: the limit on a thread's run, and the turns kept within it
  // (a turn and the lead before it spent spinning ready).
  void FitTurnsInto(uint64_t limitNs);
  bool MustRest(unsigned me) const { return runBudgetNs != 0 && MonotonicNs() - awakeSinceNs[me] >= runBudgetNs; }
  void Rest(unsigned me);
  void WorkerLoop(SamplingWorker& self);
  void RunTurn(unsigned me, uint64_t held);
  void FinishRun(unsigned me, uint64_t held);
  void Call(unsigned who, uint64_t baton);

  Clock& clock;
  const Settings settings;
  uint64_t turnNs = 0, callNs = 0;  // set before the threads run a step
  uint64_t runBudgetNs = 0;  // 0: no limit
  // Each thread's own: when it last surely slept (MonotonicNs).
  uint64_t awakeSinceNs[2] = {0, 0};
  SamplingThreadReport report;
  SamplingProcessorClaim claim;
  bool handsOver = false;

  SamplingWorkers workers;
  alignas(64) std::atomic<uint64_t> baton{Baton(0, kNobody)};
  // Written by the owner (or by Run() before the first call) before the baton moves on, read by
  // the next owner after it took it: the baton's release and acquire order them.
  uint64_t turnStartNs = 0;
  const std::function<bool()>* step = nullptr;
  std::exception_ptr failure;
  unsigned lastOwner = 0;
  uint64_t lastEndNs = 0;
  bool ranBefore = false;
  bool otherCalled = false;  // by the owner, in its present turn

  std::mutex runMutex;  // one Run() at a time
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;    // under doneMutex
};

void SamplingThreads::Shared::Call(unsigned who, uint64_t value) {
  SamplingWorker& worker = workers[who];
  {
    std::lock_guard lock(worker.mutex);
    worker.called = true;
    worker.callBaton = value;
  }
  worker.wake.notify_one();
}

void SamplingThreads::Shared::FitTurnsInto(uint64_t limitNs) {
  runBudgetNs = RunBudgetNs(limitNs);
  if (runBudgetNs == 0) return;
  const uint64_t leadNs = turnNs - callNs;
  // A turn, the spin before it and a wake-up's delay: half the budget each for the turn and the
  // rest, so that a late hand-over still ends in time.
  if (turnNs > runBudgetNs / 2) {
    turnNs = runBudgetNs / 2;
    callNs = turnNs > leadNs ? turnNs - leadNs : 0;
  }
}

void SamplingThreads::Shared::Rest(unsigned me) {
  const timespec rest{0, static_cast<long>(kRestNs)};
  nanosleep(&rest, nullptr);
  awakeSinceNs[me] = MonotonicNs();
}

void SamplingThreads::Shared::WorkerLoop(SamplingWorker& self) {
  const unsigned me = self.index;
  awakeSinceNs[me] = MonotonicNs();
  for (;;) {
    uint64_t call;
    {
      std::unique_lock lock(self.mutex);
      const uint64_t before = MonotonicNs();
      self.wake.wait(lock, [&] { return self.called || self.exit; });
      if (self.exit) return;
      const uint64_t after = MonotonicNs();
      if (after - before >= kRestNs) awakeSinceNs[me] = after;
      self.called = false;
      call = self.callBaton;
    }
    uint64_t current = baton.load(std::memory_order_acquire);
    // A call that came too late (the turn it was for is over) is dropped: the call for the
    // present turn follows or has already been taken through the spin below.
    if (current != call) continue;
    if (OwnerOf(call) != me) {
      self.readyFor.store(call, std::memory_order_release);
      // Ready all the while, even asleep for a moment where the turn it waits for runs long: the
      // owner hands over all the same, and this thread takes the step a moment later.
      for (unsigned spins = 0; (current = baton.load(std::memory_order_acquire)) == call; ++spins) {
        SpinPause();
        if (spins % 1024 == 0 && MustRest(me)) Rest(me);
      }
      self.readyFor.store(SamplingWorker::kNotReady, std::memory_order_relaxed);
    }
    if (OwnerOf(current) == me) RunTurn(me, current);
  }
}

void SamplingThreads::Shared::RunTurn(unsigned me, uint64_t held) {
  const unsigned other = me ^ 1;
  otherCalled = false;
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
    if (MustRest(me)) {
      // Run too long without sleeping: the other thread takes over now where it is ready (called
      // here where the turn's own call has not come yet), else this one sleeps a moment first.
      if (!otherCalled) {
        Call(other, held);
        otherCalled = true;
      }
      if (workers[other].readyFor.load(std::memory_order_acquire) == held) {
        turnStartNs = now;
        baton.store(HandedTo(held, other), std::memory_order_release);
        return;
      }
      Rest(me);
      continue;
    }
    const uint64_t busy = now > turnStartNs ? now - turnStartNs : 0;
    if (busy < callNs) continue;
    if (!otherCalled) {
      Call(other, held);
      otherCalled = true;
    }
    if (busy >= turnNs && workers[other].readyFor.load(std::memory_order_acquire) == held) {
      turnStartNs = now;
      baton.store(HandedTo(held, other), std::memory_order_release);
      return;
    }
  }
}

void SamplingThreads::Shared::FinishRun(unsigned me, uint64_t held) {
  lastOwner = me;
  lastEndNs = clock.NowNs();
  // A thread spinning ready for this turn sees the change and goes back to sleep.
  baton.store(HandedTo(held, kNobody), std::memory_order_release);
  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  doneSignal.notify_one();
}

Result<std::unique_ptr<SamplingThreads>> SamplingThreads::Start(Clock& clock, Settings settings) {
  auto shared = std::make_unique<Shared>(clock, settings);
  Shared* const s = shared.get();
  Result<SamplingThreadReport> started = StartSamplingWorkers(
      s->workers, s->claim, settings.wantRealtime, settings.priority,
      [s](SamplingWorker& self) { s->WorkerLoop(self); });
  if (!started) return started.WhatFailed();
  s->report = *started;
  if (s->report.sharesProcessors) {
    s->SetTurn(std::min(settings.turn, settings.sharedTurn), std::min(settings.lead, settings.sharedLead));
  }
  s->handsOver = s->report.threads == 2;
  // RLIMIT_RTTIME as the grant left it (RealtimeKit's sets it); it limits real-time threads alone.
  if (s->report.realtime)
    s->FitTurnsInto(settings.realtimeRunLimit ? NonNegativeNs(*settings.realtimeRunLimit) : RealtimeRunLimitNs());
  return std::unique_ptr<SamplingThreads>(new SamplingThreads(std::move(shared)));
}

SamplingThreads::SamplingThreads(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}

SamplingThreads::~SamplingThreads() { EndSamplingWorkers(shared_->workers, 0, shared_->report.threads); }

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
  const uint64_t baton = HandedTo(s.baton.load(std::memory_order_relaxed), first);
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

uint64_t SamplingThreads::StepDeadlineNs() const {
  const Shared& s = *shared_;
  if (!s.handsOver) return kNoDeadline;
  // Read by the step on the owner's thread: what its turn wrote.
  const uint64_t due = s.turnStartNs + (s.otherCalled ? s.turnNs : s.callNs);
  const uint64_t now = s.clock.NowNs();
  return due > now ? due : now + (s.turnNs - s.callNs);
}

const SamplingThreadReport& SamplingThreads::Report() const { return shared_->report; }
