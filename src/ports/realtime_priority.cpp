/*
 * Tries SCHED_FIFO directly, then at the process's own RLIMIT_RTPRIO, and goes to RealtimeKit only
 * where that limit is 0 and CAP_SYS_NICE is missing. The first refusal's errno travels in the
 * request, from which a failure is built later. Nothing is remembered in between: the capability
 * is looked up again then.
 */
#include "ports/realtime_priority.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "ports/realtime_kit.h"
#include "ports/realtime_missing_step.h"

namespace {

bool SetFifo(pid_t tid, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// An unreadable limit counts as 0, so a refused thread without CAP_SYS_NICE still gets to
// RealtimeKit.
rlim_t RealtimePriorityLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
  return limit.rlim_cur;
}

bool HasSysNice() {
  // Pid 0 means the calling thread, whichever `tid` the request is for.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

}  // namespace

RealtimeRequest RequestRealtime(pid_t tid, int priority) {
  priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
  if (SetFifo(tid, priority)) return {true, priority, 0};
  // Saved before getrlimit and the later calls can overwrite errno.
  const int error = errno;
  const rlim_t limit = RealtimePriorityLimit();
  // With 50 asked and a limit of 10, the retry asks for 10; RLIM_INFINITY compares above every
  // priority, so it brings no retry.
  if (error == EPERM && limit > 0 && limit < static_cast<rlim_t>(priority)) {
    const int allowed = static_cast<int>(limit);
    if (SetFifo(tid, allowed)) return {true, allowed, 0};
  }
  // No right of its own: the desktop's RealtimeKit may grant it.
  if (error == EPERM && limit == 0 && !HasSysNice()) {
    RealtimeKitAnswer kit = AskRealtimeKit(tid, priority);
    if (kit.granted) return {true, kit.priority, 0};
    return {false, 0, error, std::move(kit.refusal)};
  }
  return {false, 0, error};
}

void ReturnToOrdinaryScheduling(pid_t tid) {
  sched_param param{};
  (void)sched_setscheduler(tid, SCHED_OTHER, &param);
}

Failure RealtimeNotGranted(const RealtimeRequest& request) {
  if (request.error != EPERM || HasSysNice()) return RealtimeNotGranted(request.error);
  return Failure{Operation::GrantRealtime, MissingRealtimeStep(), {}, request.realtimeKit};
}

Failure RealtimeNotGranted(int error) {
  return Failure{Operation::GrantRealtime, error == EPERM && HasSysNice() ? refusal::kRefusedDespiteTheRight : error, {}};
}
