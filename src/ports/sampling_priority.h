#pragma once
// Best effort for the hardware sources: a capture runs at real-time priority where the system
// allows it, so the scheduler does not cut holes into the sample train; pages stay locked in
// memory. Neither is ever a failure: without the rights the capture simply runs as it is.

// Locks the pages the process holds now (the capture memory among them). Call once.
void LockCurrentPagesBestEffort();

// Raises the calling thread to FIFO scheduling for its lifetime and restores the old policy after.
class SamplingPriority {
 public:
  SamplingPriority();
  ~SamplingPriority();
  SamplingPriority(const SamplingPriority&) = delete;
  SamplingPriority& operator=(const SamplingPriority&) = delete;

 private:
  int oldPolicy_ = -1;
  int oldPriority_ = 0;
  bool raised_ = false;
};
