#pragma once
// Real-time scheduling (SCHED_FIFO) for single threads, and why the system does not grant it.
#include <sys/types.h>

#include <string>

#include "core/failure.h"

struct RealtimeRequest {
  bool granted = false;
  int priority = 0;  // the one granted: lower than asked where RLIMIT_RTPRIO or RealtimeKit is the grant
  int error = 0;     // errno of the refusal
  // Where RealtimeKit was asked and did not grant it: its answer (ports/realtime_kit.h).
  std::string realtimeKit = {};
};

// Asks SCHED_FIFO at `priority` (1..99) for thread `tid`. Root and CAP_SYS_NICE grant any
// priority, RLIMIT_RTPRIO up to its value: asked above it, the thread gets the limit. A process
// with neither asks RealtimeKit, which grants SCHED_RR up to its own maximum and sets the
// process's RLIMIT_RTTIME. Children the thread might fork start at ordinary priority
// (SCHED_RESET_ON_FORK).
RealtimeRequest RequestRealtime(pid_t tid, int priority);

// Back to ordinary scheduling (SCHED_OTHER).
void ReturnToOrdinaryScheduling(pid_t tid);

// A refusal as a value (GrantRealtime, core/failure_text.h tells it): EPERM where the thread has
// CAP_SYS_NICE is not the usual lack of rights but a cgroup or a security module
// (refusal::kRefusedDespiteTheRight); EPERM for a user, the step of the set-up that is missing
// (ports/realtime_missing_step.h), with RealtimeKit's answer.
Failure RealtimeNotGranted(const RealtimeRequest& request);
// A thread that could not be started for it.
Failure RealtimeNotGranted(int error);
