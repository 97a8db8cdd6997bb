#pragma once
// RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus): the desktop's way to real-time
// priority for a user's thread where the process has none of its own (no RLIMIT_RTPRIO, no
// CAP_SYS_NICE). It grants SCHED_RR up to its MaxRealtimePriority, and only to a process whose
// RLIMIT_RTTIME is at most its RTTimeUSecMax: the ask lowers the limit to that first (for good: an
// ordinary process cannot raise its hard limit again). The sampling threads honour the limit
// (ports/sampling_threads.h).
#include <sys/types.h>

#include <string>

struct RealtimeKitAnswer {
  bool granted = false;
  int priority = 0;  // the one granted: the one asked, or RealtimeKit's maximum where lower
  // Not granted: the D-Bus error's name, as the bus or RealtimeKit gave it (ServiceUnknown where
  // nothing provides RealtimeKit, NoServer where there is no system bus). Else empty.
  std::string refusal;
};

// Asks RealtimeKit for real-time priority `priority` (1..99) for thread `tid` of this process.
RealtimeKitAnswer AskRealtimeKit(pid_t tid, int priority);
