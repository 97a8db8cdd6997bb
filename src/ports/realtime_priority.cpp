#include "ports/realtime_priority.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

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

const char kWithoutRealtime[] = "Abtasten ohne Echtzeit-Priorität";
const char kGapsPossible[] = "unter Last sind Lücken in der Aufzeichnung möglich";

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
  const std::string reason = std::system_category().message(error);
  if (error == EPERM && HasSysNice()) {
    // The right is there, and still refused: a cgroup without real-time time (cpu.rt_runtime_us
    // of 0) or a security module.
    return std::string(kWithoutRealtime) + " (trotz CAP_SYS_NICE verweigert: " + reason + "), " + kGapsPossible +
           ". Abhilfe: der cgroup des Programms Echtzeit-Laufzeit geben (cpu.rt_runtime_us).";
  }
  if (error == EPERM) {
    // pam_limits reads /etc/security/limits.d/*.conf when a session opens (login, ssh, su, and
    // systemd --user, which starts the desktop's programs and lives until the user's last
    // session ends); "@lp" is every member of the group, "-" sets the soft and the hard limit.
    return std::string(kWithoutRealtime) + " (nicht erlaubt), " + kGapsPossible +
           ". Abhilfe: Datei /etc/security/limits.d/lptanalyzer.conf mit den Zeilen „@lp - rtprio 50“ "
           "und „@lp - memlock unlimited“ anlegen, den Benutzer in die Gruppe lp aufnehmen "
           "(adduser NAME lp), alle seine Sitzungen beenden und neu anmelden.";
  }
  return std::string(kWithoutRealtime) + " (" + reason + "), " + kGapsPossible + ".";
}

std::string RealtimeOneCpuText() {
  return std::string(kWithoutRealtime) + ": nur ein Prozessor frei, Echtzeit hielte dort alles andere an; " +
         kGapsPossible + ". Abhilfe: mindestens zwei Prozessoren zulassen.";
}
