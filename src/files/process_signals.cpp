#include "files/process_signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "core/stop_request.h"
#include "files/temporary_file_list.h"

namespace {
std::atomic<int> holders{0};
std::atomic<int> heldSignal{0};  // a second stop signal that came while held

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

extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (!NoteStopSignal(signal)) {
    if (holders.load() == 0) {
      EndNowBy(signal);
    } else {
      heldSignal.store(signal);
      // The holder may have let go between the two looks: then nobody else will act on it.
      if (holders.load() == 0) EndNowBy(signal);
    }
  }
  errno = savedErrno;
}

void Set(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}
}  // namespace

void InstallProcessSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) Set(signal, OnStopSignal);
  Set(SIGPIPE, SIG_IGN);
  Set(SIGXFSZ, SIG_IGN);
}

HeldStopSignals::HeldStopSignals() { holders.fetch_add(1); }

HeldStopSignals::~HeldStopSignals() {
  if (holders.fetch_sub(1) != 1) return;
  if (const int signal = heldSignal.exchange(0)) EndNowBy(signal);
}
