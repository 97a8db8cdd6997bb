#pragma once
// Real-time scheduling (SCHED_FIFO) for single threads, and the German line for the person at the
// machine when the system does not grant it.
#include <sys/types.h>

#include <string>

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

// One short line (UTF-8): the sampling runs without real-time priority, why where that is not the
// usual lack of rights, the fix in a few words, and where to read more (the manual page).
std::string RealtimeRefusedText(int error);
// The same where only one processor is allowed: there a real-time sampler would stop everything
// else on the machine (the window, the writer of the capture) for as long as it runs.
std::string RealtimeOneCpuText();
// The same where real-time priority was granted but the memory lock was refused (RLIMIT_MEMLOCK
// too small for the process, no CAP_IPC_LOCK): a page fault may still hold the sampling up.
std::string MemoryNotLockedText(int error);
