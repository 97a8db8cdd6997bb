#pragma once
// The threads that read the port. One thread at a time runs the caller's steps; after a turn of
// busy time on one thread, the other one (on another CPU, woken a little before and spinning)
// takes the next step, so no CPU is kept busy past the kernel's allowance for ordinary tasks.
//
// Why two: a sampler at real-time priority (SCHED_FIFO) is not preempted by ordinary tasks, but the
// kernel keeps about 50 ms of every second of a CPU for them when a real-time task would take it
// all (RT throttling, sched_rt_runtime_us; the fair server on newer kernels). A sampler that kept
// one CPU busy past that would be stopped for up to 50 ms, a hole in the capture. Taking turns,
// each CPU rests about half the time, and the hand-over costs no more than one store seen by the
// other CPU (and the step's data moving there: about a microsecond, measured).
//
// On a machine of two processors (or a process allowed two) the threads have no processor of their
// own: a turn there is short, so that whatever else was running on the processor a turn takes
// waits no longer than that turn for it (the kernel leaves an ordinary task where it was preempted
// rather than move it at once to the processor the turn left).
//
// A real-time thread may also have a limit on how long it runs without sleeping (RLIMIT_RTTIME,
// which RealtimeKit requires: past its soft value the kernel sends SIGXCPU, past its hard value
// SIGKILL). Taking turns sleeps each thread between its turns, so a turn and the spin before it
// are kept below the limit, with a margin for the kernel's counting in ticks; a thread that would
// still run past it (its partner not ready to take over) sleeps a moment first, a short hole in
// the capture rather than the end of the program.
//
// Where the threads run, at which priority, and what the system did not grant: their start,
// ports/sampling_thread_start.h.
#include <functional>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/duration.h"
#include "core/failure.h"
#include "ports/sampling_memory.h"  // LockSamplingMemory, for the buffers the steps write into
#include "ports/sampling_processor_claim.h"
#include "ports/sampling_thread_start.h"
#include "ports/step_runner.h"

class SamplingThreads : public StepRunner {
 public:
  struct Settings {
    // Busy time on one thread before the other takes over, counted from the start of its turn
    // (a pause between two Run() calls shorter than a turn counts as busy). Far below the 950 ms
    // allowance; short enough that the kernel's per-CPU work waits no longer than this.
    Duration turn = Duration::Milliseconds(50);
    // How long before the end of a turn the other thread is woken to spin ready: longer than a
    // wake-up takes on a busy machine.
    Duration lead = Duration::Milliseconds(2);
    // The same where the two processors are all there is (SamplingThreadReport::sharesProcessors):
    // an ordinary task waits up to a lead and a turn there for the processor it was on. Each
    // hand-over costs about a microsecond, so 250 of them a second cost the capture nothing.
    Duration sharedTurn = Duration::Milliseconds(4);
    Duration sharedLead = Duration::Microseconds(500);
    // SCHED_FIFO priority, 1..99; where RLIMIT_RTPRIO is the grant and lower, its value.
    int priority = 50;
    // False: ordinary priority, without asking (and the report has nothing not granted).
    bool wantRealtime = true;
    // How long a real-time thread may run without sleeping; none: the process's RLIMIT_RTTIME
    // (its soft value) as it is once real-time priority is granted.
    std::optional<Duration> realtimeRunLimit;
  };

  // Starts the threads; `clock` measures the turns (the steps may move it themselves: a test
  // clock). The failure (StartSampling) where no thread can be started.
  static Result<std::unique_ptr<SamplingThreads>> Start(Clock& clock, Settings settings);
  static Result<std::unique_ptr<SamplingThreads>> Start(Clock& clock) { return Start(clock, Settings{}); }
  // Call while no Run() is under way. The threads end.
  ~SamplingThreads() override;
  SamplingThreads(const SamplingThreads&) = delete;
  SamplingThreads& operator=(const SamplingThreads&) = delete;

  // Runs step() on the sampling threads, over and over, until it returns false, and returns then.
  // Steps run one at a time, in order, each on one thread (a step must not care which), and each
  // sees what the one before wrote; a step takes at most a few milliseconds. The hand-over happens
  // only between steps and only when the other thread is spinning ready, so it never leaves a hole
  // longer than a memory fence between two steps. An exception from a step ends the run and is
  // thrown here. One Run() at a time: a second caller waits for the first. With an aside, the
  // caller's thread wakes every periodNs to run it until the run ends.
  void RunAlongside(const std::function<bool()>& step, uint64_t periodNs,
                    const std::function<void()>& aside) override;
  // Where the threads hand over: the moment the other thread is to be called, then the turn's end,
  // and past it (the other thread not yet ready) a lead from now. A step that keeps to it lets the
  // turns keep their length whatever a step would last by itself.
  uint64_t StepDeadlineNs() const override;

  // What the start got: real-time priority, the memory lock, and what was not granted.
  const SamplingThreadReport& Report() const;
  // True where the steps go from one thread to the other: real-time priority granted on two
  // processors (on a machine of two, for the first analyser there).
  bool HandsOver() const { return Report().threads == 2; }

 private:
  struct Shared;
  explicit SamplingThreads(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};
