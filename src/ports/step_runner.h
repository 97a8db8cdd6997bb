#pragma once
// Where the steps of a sampling loop run: on the threads that read the port (ports/sampling_threads.h),
// or on the caller's own thread (the tests, and wherever those threads are not started). A step is a
// short stretch of reads; the caller waits until the last one.
#include <cstdint>
#include <functional>

#include "core/clock.h"
#include "ports/sample_request.h"  // kNoDeadline

class StepRunner {
 public:
  virtual ~StepRunner() = default;
  // Runs step() over and over until it returns false, and returns then.
  void Run(const std::function<bool()>& step) { RunAlongside(step, 0, {}); }
  // The same, and meanwhile, on the caller's thread, aside() about every `periodNs`, so that the
  // caller can serve its window while a long run lasts. aside() must not throw; to end the run it
  // tells the step to return false.
  virtual void RunAlongside(const std::function<bool()>& step, uint64_t periodNs,
                            const std::function<void()>& aside) = 0;
  // Asked by a step as it begins: the clock time by which it should end, so that the runner can
  // do what it does between steps on time (kNoDeadline: whenever the step has done its work).
  virtual uint64_t StepDeadlineNs() const { return kNoDeadline; }
};

// The steps on the caller's thread; the aside between two of them, once the period has passed on
// `clock` (without one: after every step).
class InlineStepRunner : public StepRunner {
 public:
  InlineStepRunner() = default;
  explicit InlineStepRunner(Clock& clock) : clock_(&clock) {}

  void RunAlongside(const std::function<bool()>& step, uint64_t periodNs,
                    const std::function<void()>& aside) override {
    uint64_t due = clock_ ? clock_->NowNs() + periodNs : 0;
    while (step()) {
      if (!aside || (clock_ && clock_->NowNs() < due)) continue;
      aside();
      if (clock_) due = clock_->NowNs() + periodNs;
    }
  }

 private:
  Clock* clock_ = nullptr;
};
