#include "ports/port_claim.h"

#include <fcntl.h>
#include <linux/major.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/stop_request.h"
#include "ports/steady_clock.h"

// glibc before 2.37 names the thread of SIGEV_THREAD_ID only by its inner field.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {
// The timer's signal. Its handler does nothing: its only work is to end the driver's sleep. It is
// one that nobody sends this program (SIGURG comes only for a socket's urgent data, and the
// program has no socket), so the signals that end the program (SIGALRM among them) keep their
// handlers during the claim; should one come from outside all the same, it only ends the sleep
// early, and the claim is tried again.
constexpr int kDeadlineSignal = SIGURG;
extern "C" void OnClaimDeadline(int) {}

// How long a PPCLAIM may sleep at most: the moment between a look that found the port free and the
// claim, should another device have taken it meanwhile. Every ppdev program waits as long.
constexpr int64_t kClaimBoundNs = 100000000;
// Should the first expiry come before the claim has gone to sleep (a thread held up between arming
// and the ioctl), the next one ends the sleep.
constexpr long kRepeatNs = 20000000;
// How often a driver that holds the port is looked at again.
constexpr int64_t kLookAgainNs = 50000000;

int64_t MonotonicNs() { return static_cast<int64_t>(SteadyClock().NowNs()); }

timespec AsTimespec(int64_t ns) { return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}; }

// The deadline's signal handled and unblocked on this thread while the object lives.
class DeadlineSignal {
 public:
  DeadlineSignal() {
    struct sigaction quiet {};
    quiet.sa_handler = OnClaimDeadline;
    sigemptyset(&quiet.sa_mask);
    sigaction(kDeadlineSignal, &quiet, &previousAction_);
    sigset_t deadline;
    sigemptyset(&deadline);
    sigaddset(&deadline, kDeadlineSignal);
    pthread_sigmask(SIG_UNBLOCK, &deadline, &previousMask_);
  }
  ~DeadlineSignal() {
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    sigaction(kDeadlineSignal, &previousAction_, nullptr);
  }
  DeadlineSignal(const DeadlineSignal&) = delete;
  DeadlineSignal& operator=(const DeadlineSignal&) = delete;

 private:
  struct sigaction previousAction_ {};
  sigset_t previousMask_{};
};

// PPCLAIM on `fd`, ended by the kernel's answer, by a signal, or after `boundNs`: 0 when claimed,
// else the errno (EINTR when a signal or the bound ended it).
int ClaimWithin(int fd, int64_t boundNs) {
  DeadlineSignal handled;
  // Aimed at this thread: a signal for the process could go to any of its threads.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = kDeadlineSignal;
  event.sigev_notify_thread_id = gettid();
  timer_t timer{};
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return errno;
  itimerspec when{};
  when.it_value = AsTimespec(boundNs);
  when.it_interval = AsTimespec(kRepeatNs);
  int error = 0;
  if (timer_settime(timer, 0, &when, nullptr) != 0) error = errno;
  else if (::ioctl(fd, PPCLAIM) != 0) error = errno;
  // Deleting the timer also takes back a signal of it that is still pending.
  timer_delete(timer);
  return error;
}

bool IsProgramThroughPpdev(const std::string& holder) { return holder.starts_with("ppdev"); }
}  // namespace

Result<int> OpenAndClaim(const std::string& device, Duration patience, const std::string& subject) {
  const int64_t deadline = MonotonicNs() + patience.Picoseconds() / 1000;
  for (;;) {
    if (FirstStopSignal() != 0) return Failure{Operation::WaitForPort, EINTR, subject};
    const std::optional<std::string> holder = PortHolder(device);
    const bool late = MonotonicNs() >= deadline;
    if (holder && !holder->empty()) {
      // Waiting to claim would stop another ppdev program; a driver is given the patience.
      if (IsProgramThroughPpdev(*holder) || late) return Failure{Operation::WaitForPort, EBUSY, subject, *holder};
      const timespec pause = AsTimespec(kLookAgainNs);
      nanosleep(&pause, nullptr);  // a stop signal ends it early
      continue;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return ErrnoFailure(Operation::OpenPort, subject);
    const int64_t left = std::max<int64_t>(deadline - MonotonicNs(), 0);
    const int error = ClaimWithin(fd, std::clamp<int64_t>(left, 1000000, kClaimBoundNs));
    if (error == 0) return fd;
    // Who took the port, asked while it still holds it; the close then takes the waiting device
    // off the port's list.
    const std::optional<std::string> taker = error == EINTR ? PortHolder(device) : std::nullopt;
    ::close(fd);
    if (error != EINTR) return Failure{Operation::ClaimPort, error, subject};
    if (FirstStopSignal() != 0) return Failure{Operation::WaitForPort, EINTR, subject};
    if (MonotonicNs() >= deadline) return Failure{Operation::WaitForPort, EBUSY, subject, taker.value_or("")};
  }
}

namespace {
bool IsKernelPortName(const std::string& name) {
  constexpr std::string_view kPort = "parport";
  if (name.size() <= kPort.size() || !name.starts_with(kPort)) return false;
  for (size_t i = kPort.size(); i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}
}  // namespace

std::optional<std::string> KernelPortName(const std::string& device) {
  // The device itself: ppdev's character devices carry the port's number as their minor.
  struct stat status {};
  if (::stat(device.c_str(), &status) == 0) {
    if (S_ISCHR(status.st_mode) && major(status.st_rdev) == PP_MAJOR)
      return "parport" + std::to_string(minor(status.st_rdev));
    if (S_ISCHR(status.st_mode)) return std::nullopt;
  }
  // No such device here (yet): the name, its links followed and its dots taken out.
  namespace fs = std::filesystem;
  fs::path path(device);
  for (int link = 0; link < 8; ++link) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) break;
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  path = path.lexically_normal();
  if (path.parent_path() != "/dev" || !IsKernelPortName(path.filename().string())) return std::nullopt;
  return path.filename().string();
}

std::optional<std::string> PortHolder(const std::string& device) {
  const std::optional<std::string> port = KernelPortName(device);
  if (!port) return std::nullopt;
  const std::string path = "/proc/sys/dev/parport/" + *port + "/devices/active";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[64];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return std::nullopt;
  std::string name(text, static_cast<size_t>(length));
  name = name.substr(0, name.find('\n'));
  return name == "none" ? std::string() : name;
}
