#include "signals/process_signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/stop_request.h"
#include "signals/temporary_file_list.h"

namespace {
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> holders{0};
std::atomic<int> heldSignal{0};  // a second stop signal that came while held

// Who sent the first stop signal, and when: another process, by kill().
std::atomic<pid_t> firstSender{0};
std::atomic<int64_t> firstSentNs{0};
// GNU timeout signals the process it runs and then its whole process group, so the process gets
// the one request twice, microseconds apart. A repeat of the first signal from the same process
// within this time is that echo, not a second request.
constexpr int64_t kEchoNs = 1000000000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// kill() from another process, not the terminal's Ctrl-C (SI_KERNEL) and not raise().
pid_t OtherSender(const siginfo_t* info) {
  if (info == nullptr || info->si_code != SI_USER || info->si_pid == getpid()) return 0;
  return info->si_pid;
}

bool IsEcho(int signal, const siginfo_t* info) {
  const pid_t sender = OtherSender(info);
  return sender != 0 && signal == FirstStopSignal() && sender == firstSender.load() &&
         MonotonicNs() - firstSentNs.load() < kEchoNs;
}

// Async-signal-safe: unlink, sigaction and raise only.
void EndNowBy(int signal) {
  RemoveTemporaryFilesNow();
  struct sigaction ordinary {};
  ordinary.sa_handler = SIG_DFL;
  sigemptyset(&ordinary.sa_mask);
  sigaction(signal, &ordinary, nullptr);
  // Inside the handler the signal is blocked: it ends the process as the handler returns.
  raise(signal);
}

// At once, unless a finished output is being put in place: then when that is done.
void EndNowOrAfterTheHold(int signal) {
  if (holders.load() == 0) {
    EndNowBy(signal);
    return;
  }
  heldSignal.store(signal);
  // The holder may have let go between the two looks: then nobody else will act on it.
  if (holders.load() == 0) EndNowBy(signal);
}

extern "C" void OnStopSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  // Stored before the signal is noted: an echo handled on another thread meanwhile finds them.
  if (FirstStopSignal() == 0) {
    firstSender.store(OtherSender(info));
    firstSentNs.store(MonotonicNs());
  }
  if (!NoteStopSignal(signal) && !IsEcho(signal, info)) EndNowOrAfterTheHold(signal);
  errno = savedErrno;
}

extern "C" void OnEndingSignal(int signal) {
  const int savedErrno = errno;
  EndNowOrAfterTheHold(signal);
  errno = savedErrno;
}

void Ignore(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Whether `signal` still has its ordinary action: not ignored since the start (`trap '' USR1`, as
// nohup does for SIGHUP), nor taken by a runtime before main (a profiler's SIGPROF).
bool HasOrdinaryAction(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

// Whether `signal` was ignored when the program started: nohup's SIGHUP, a shell's SIGINT and
// SIGQUIT for a command run in the background, `trap '' INT`.
bool IsIgnored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_IGN;
}
}  // namespace

std::vector<int> EndingSignals() {
  std::vector<int> signals{SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

void InstallProcessSignals() {
  struct sigaction action {};
  action.sa_sigaction = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  // A stop signal that the program was started with ignored was meant not to stop it.
  for (const int signal : kStopSignals)
    if (!IsIgnored(signal)) sigaction(signal, &action, nullptr);

  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigemptyset(&ending.sa_mask);
  ending.sa_flags = SA_RESTART;
  for (const int signal : EndingSignals())
    if (HasOrdinaryAction(signal)) sigaction(signal, &ending, nullptr);
  Ignore(SIGPIPE);
  Ignore(SIGXFSZ);
}

HeldStopSignals::HeldStopSignals() { holders.fetch_add(1); }

HeldStopSignals::~HeldStopSignals() {
  if (holders.fetch_sub(1) != 1) return;
  if (const int signal = heldSignal.exchange(0)) EndNowBy(signal);
}
