#include "ports/realtime_kit.h"

#include <sched.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";
// A RealtimeKit that does not answer delays the start by this much at most (D-Bus activation and
// polkit's answer take milliseconds), not by sd-bus's default of 25 s.
constexpr uint64_t kCallTimeoutUs = 5'000'000;
// The names of the bus's own errors that mean RealtimeKit is not there.
constexpr const char* kNoServer = "org.freedesktop.DBus.Error.NoServer";
constexpr const char* kServiceUnknown = "org.freedesktop.DBus.Error.ServiceUnknown";
// RLIMIT_RTTIME could not be lowered: no D-Bus error, but a refusal all the same.
constexpr const char* kLimitNotSet = "org.freedesktop.DBus.Error.LimitsExceeded";
// RealtimeKit said yes, but the thread does not run at real-time priority.
constexpr const char* kNotApplied = "org.freedesktop.DBus.Error.Failed";

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

struct Error {
  // SD_BUS_ERROR_NULL, all zero, without the C compound literal that macro is (clang refuses it in C++).
  sd_bus_error value{};
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() { sd_bus_error_free(&value); }
  // The error's name, or `otherwise` where the call failed without one (sd-bus's own errno).
  std::string Name(const char* otherwise) const { return value.name ? value.name : otherwise; }
};

// RLIMIT_RTTIME at most `maxUs`, soft and hard: RealtimeKit refuses a process whose limit is
// higher or none. A lower limit stays.
bool LimitRealtimeRunTime(int64_t maxUs) {
  if (maxUs <= 0) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  const rlim_t wanted = static_cast<rlim_t>(maxUs);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= wanted && limit.rlim_cur <= limit.rlim_max) return true;
  const rlim_t hard = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
  rlimit lowered{std::min(limit.rlim_cur, hard), hard};
  return setrlimit(RLIMIT_RTTIME, &lowered) == 0;
}

bool RunsRealtime(pid_t tid) {
  const int policy = sched_getscheduler(tid);
  return policy >= 0 && ((policy & ~SCHED_RESET_ON_FORK) == SCHED_RR || (policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO);
}

}  // namespace

RealtimeKitAnswer AskRealtimeKit(pid_t tid, int priority) {
  sd_bus* opened = nullptr;
  // The system bus as sd-bus finds it: DBUS_SYSTEM_BUS_ADDRESS (ignored where the program runs with
  // more rights than its caller), else the standard socket.
  if (sd_bus_open_system(&opened) < 0) return {false, 0, kNoServer};
  Bus bus(opened);
  (void)sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUs);

  int32_t maxPriority = 0;
  {
    Error error;
    if (sd_bus_get_property_trivial(bus.get(), kService, kPath, kInterface, "MaxRealtimePriority", &error.value, 'i',
                                    &maxPriority) < 0)
      return {false, 0, error.Name(kNoServer)};  // without a name: the bus itself could not be reached
  }
  int64_t maxRunTimeUs = 0;
  {
    Error error;
    if (sd_bus_get_property_trivial(bus.get(), kService, kPath, kInterface, "RTTimeUSecMax", &error.value, 'x',
                                    &maxRunTimeUs) < 0)
      return {false, 0, error.Name(kServiceUnknown)};
  }
  if (maxPriority < 1) return {false, 0, kLimitNotSet};
  if (!LimitRealtimeRunTime(maxRunTimeUs)) return {false, 0, kLimitNotSet};

  const int granted = std::min(priority, static_cast<int>(maxPriority));
  Error error;
  if (sd_bus_call_method(bus.get(), kService, kPath, kInterface, "MakeThreadRealtime", &error.value, nullptr, "tu",
                         static_cast<uint64_t>(tid), static_cast<uint32_t>(granted)) < 0)
    return {false, 0, error.Name(kNotApplied)};
  if (!RunsRealtime(tid)) return {false, 0, kNotApplied};
  return {true, granted, {}};
}
