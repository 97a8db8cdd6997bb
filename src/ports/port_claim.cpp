#include "ports/port_claim.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

// glibc before 2.37 names the thread of SIGEV_THREAD_ID only by its inner field.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {
// The timer's signal. Its handler does nothing: its only work is to end the driver's sleep.
constexpr int kDeadlineSignal = SIGALRM;
extern "C" void OnClaimDeadline(int) {}

// Should the first expiry come before the claim has gone to sleep (a thread held up for the whole
// patience between arming and the ioctl), the next one ends the sleep.
constexpr long kRepeatNs = 50000000;

timespec AsTimespec(Duration d) {
  const int64_t ns = d.Picoseconds() / 1000;
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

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
}  // namespace

int ClaimWithin(int fd, Duration patience) {
  DeadlineSignal handled;
  // Aimed at this thread: a signal for the process could go to any of its threads.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = kDeadlineSignal;
  event.sigev_notify_thread_id = gettid();
  timer_t timer{};
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return errno;
  itimerspec when{};
  when.it_value = AsTimespec(patience);
  when.it_interval = timespec{0, kRepeatNs};
  int error = 0;
  if (timer_settime(timer, 0, &when, nullptr) != 0) error = errno;
  else if (::ioctl(fd, PPCLAIM) != 0) error = errno;
  // Deleting the timer also takes back a signal of it that is still pending.
  timer_delete(timer);
  return error;
}

std::string PortHolder(const std::string& device) {
  constexpr std::string_view kPrefix = "/dev/";
  if (!device.starts_with(kPrefix)) return {};
  const std::string port = device.substr(kPrefix.size());
  if (!port.starts_with("parport") || port.find('/') != std::string::npos) return {};
  const std::string path = "/proc/sys/dev/parport/" + port + "/devices/active";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[64];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return {};
  std::string name(text, static_cast<size_t>(length));
  name = name.substr(0, name.find('\n'));
  return name == "none" ? std::string() : name;
}
