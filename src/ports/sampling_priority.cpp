#include "ports/sampling_priority.h"

#include <sched.h>
#include <sys/mman.h>

void LockCurrentPagesBestEffort() {
  // Only the pages there now: with MCL_FUTURE a low lock limit would make later allocations fail.
  (void)mlockall(MCL_CURRENT);
}

SamplingPriority::SamplingPriority() {
  oldPolicy_ = sched_getscheduler(0);
  sched_param old{};
  if (oldPolicy_ < 0 || sched_getparam(0, &old) != 0) return;
  oldPriority_ = old.sched_priority;
  sched_param fifo{};
  fifo.sched_priority = sched_get_priority_max(SCHED_FIFO);
  raised_ = sched_setscheduler(0, SCHED_FIFO, &fifo) == 0;
}

SamplingPriority::~SamplingPriority() {
  if (!raised_) return;
  sched_param old{};
  old.sched_priority = oldPriority_;
  (void)sched_setscheduler(0, oldPolicy_, &old);
}
