#pragma once
// Where the steps of a sampling loop run: on the threads that read the port (ports/sampling_threads.h),
// or on the caller's own thread (the tests, and wherever those threads are not started). A step is a
// short stretch of reads; the caller waits until the last one.
#include <functional>

class StepRunner {
 public:
  virtual ~StepRunner() = default;
  // Runs step() over and over until it returns false, and returns then.
  virtual void Run(const std::function<bool()>& step) = 0;
};

class InlineStepRunner : public StepRunner {
 public:
  void Run(const std::function<bool()>& step) override {
    while (step()) {
    }
  }
};
