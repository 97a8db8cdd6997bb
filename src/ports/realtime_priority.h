#pragma once
// Real-time scheduling (SCHED_FIFO) for single threads, and why the system does not grant it.
#include <sys/types.h>

#include "core/failure.h"

struct RealtimeRequest {
  bool granted = false;
  int priority = 0;  // the one granted: lower than asked where RLIMIT_RTPRIO is the grant
  int error = 0;     // errno of the refusal
};

// Asks SCHED_FIFO at `priority` (1..99) for thread `tid`. Root and CAP_SYS_NICE grant any
// priority, RLIMIT_RTPRIO up to its value: asked above it, the thread gets the limit. Children the
// thread might fork start at ordinary priority (SCHED_RESET_ON_FORK).
RealtimeRequest RequestRealtime(pid_t tid, int priority);

// Back to ordinary scheduling (SCHED_OTHER).
void ReturnToOrdinaryScheduling(pid_t tid);

// A refusal as a value (GrantRealtime, core/failure_text.h tells it): EPERM where the thread has
// CAP_SYS_NICE is not the usual lack of rights but a cgroup or a security module
// (refusal::kRefusedDespiteTheRight).
Failure RealtimeNotGranted(int error);
