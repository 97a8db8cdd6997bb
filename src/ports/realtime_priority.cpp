#include "ports/realtime_priority.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/failure_text.h"

namespace {

bool SetFifo(pid_t tid, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

rlim_t RealtimePriorityLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
  return limit.rlim_cur;
}

bool HasSysNice() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

// The line for the terminal: what the sampling runs without, why where it is not the usual
// refusal, and the fix in a few words; the manual page's section tells the rest.
std::string NoticeLine(const std::string& without, const std::string& why, const std::string& fix) {
  std::string line = "Abtasten ohne " + without;
  if (!why.empty()) line += " (" + why + ")";
  line += ", Lücken möglich";
  if (!fix.empty()) line += "; Abhilfe: " + fix;
  return line + " (man lptanalyzer, REAL-TIME PRIORITY)";
}

// The fixes for a user without the rights, in a few words: the group lp, which owns the ports, and
// for it "@lp - rtprio 50" and "@lp - memlock unlimited" in /etc/security/limits.d/, which
// pam_limits reads when a session opens (a group joined counts from the next login on too).
const char kPriorityFix[] = "usermod -aG lp NAME, rtprio für lp";
const char kLockFix[] = "usermod -aG lp NAME, memlock für lp";

}  // namespace

RealtimeRequest RequestRealtime(pid_t tid, int priority) {
  priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
  if (SetFifo(tid, priority)) return {true, priority, 0};
  const int error = errno;
  const rlim_t limit = RealtimePriorityLimit();
  if (error == EPERM && limit > 0 && limit < static_cast<rlim_t>(priority)) {
    const int allowed = static_cast<int>(limit);
    if (SetFifo(tid, allowed)) return {true, allowed, 0};
  }
  return {false, 0, error};
}

void ReturnToOrdinaryScheduling(pid_t tid) {
  sched_param param{};
  (void)sched_setscheduler(tid, SCHED_OTHER, &param);
}

std::string RealtimeRefusedText(int error) {
  if (error == EPERM && HasSysNice()) {
    // The right is there, and still refused: a cgroup without real-time time (cpu.rt_runtime_us
    // of 0) or a security module.
    return NoticeLine("Echtzeit-Priorität", "trotz CAP_SYS_NICE verweigert", "Echtzeit-Laufzeit für die cgroup");
  }
  if (error == EPERM) return NoticeLine("Echtzeit-Priorität", "", kPriorityFix);
  return NoticeLine("Echtzeit-Priorität", ErrorReason(error), "");
}

std::string RealtimeOneCpuText() {
  return NoticeLine("Echtzeit-Priorität", "nur ein Prozessor frei", "zwei Prozessoren zulassen");
}

std::string MemoryNotLockedText(int error) {
  // ENOMEM: the process maps more than RLIMIT_MEMLOCK allows; EPERM: the limit is 0.
  return NoticeLine("gesperrten Speicher", error == ENOMEM || error == EPERM ? "" : ErrorReason(error), kLockFix);
}
