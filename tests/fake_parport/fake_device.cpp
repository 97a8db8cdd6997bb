#include "fake_device.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fake_log.h"
#include "fake_trace.h"
#include "ports/signal_generator.h"

namespace fake_parport {
namespace {

// The control latch as the driver sets it up for a new device: nInit high (bit 2) and nSelectIn
// low (bit 3, the printer selected), nStrobe and nAutoFd high. Like both latches it is kept across
// release and claim, as the driver saves and restores the port's state.
constexpr unsigned char kControlAtOpen = 0x0C;

// What the driver keeps per open file. Atomics throughout: the program may read the port from one
// thread while another closes a descriptor, and nothing here may take a lock or allocate.
struct Slot {
  std::atomic<int> fd{-1};
  std::atomic<bool> claimed{false};
  std::atomic<bool> registered{false};  // claimed once: PPEXCL comes too late from then on
  std::atomic<bool> exclusive{false};   // PPEXCL before the first claim
  std::atomic<bool> waitListed{false};  // a claim that waited for the holder was interrupted
  std::atomic<uint64_t> claimNs{0};
  std::atomic<int> mode{IEEE1284_MODE_COMPAT};
  std::atomic<unsigned char> data{0};                  // the port's data output latch (PPWDATA)
  std::atomic<unsigned char> control{kControlAtOpen};  // its control output latch (PPWCONTROL)
  std::atomic<bool> reverse{false};                    // PPDATADIR: the data lines switched to input
  std::atomic<uint64_t> readEndNs{0};  // when the last register read was due to end; 0: none yet
};

// A register read that comes within this time of the previous one's due end follows it directly:
// its bus cycle starts where that one ended. The fake's own clock reads (some tens of ns) and a
// caller's tight loop then do not stretch the period, and reads back to back are one read cost
// apart. A read called later starts when it is called: the time the caller was held up (by an
// interrupt, by preemption) is lost, as on a real port.
constexpr uint64_t kBackToBackNs = 250;

constexpr int kSlots = 16;
Slot slots[kSlots];
Settings settings;
std::atomic<uint64_t> registerReads{0};  // PPRSTATUS, PPRDATA, PPRCONTROL on the claimed port
std::atomic<bool> gone{false};           // vanished: the device has been unplugged
// The port's true time per read as the program sees it: the mean spacing of consecutive reads of
// one capture, logged with the release. Reads more than four read costs and 20 us apart belong to
// different captures (the program prints, serves its window and sets up the next pass between
// them), and those pauses are no read's time.
uint64_t SpacingLimitNs() { return 4 * settings.readNs + 20000; }
std::atomic<uint64_t> lastReturnNs{0};
std::atomic<uint64_t> spacingSumNs{0};
std::atomic<uint64_t> spacingCount{0};
// The same with the reads the machine held up. A spacing up to 50 ms counts as it comes: as long as
// a busy machine often keeps an ordinary thread from running, and shorter than the window's idle
// pace of a read every 100 ms (the live readout). A longer one counts where it lies within a
// capture: at least kRunReads close reads before it and as many after it (the idle readout's reads
// stand alone). Between the two figures lies the mean time per read of captures that a busy
// machine held up: a calibration counts every hold-up that fell into its passes, however long.
constexpr uint64_t kHeldUpLimitNs = 50000000;
constexpr uint64_t kRunReads = 16;
std::atomic<uint64_t> heldSumNs{0};
std::atomic<uint64_t> heldCount{0};
std::atomic<uint64_t> closeRun{0};       // close spacings in a row up to the last read
std::atomic<uint64_t> pendingLongNs{0};  // a long spacing after a run, waiting for the run after it (0: none)

void CountSpacing(uint64_t gap) {
  if (gap < SpacingLimitNs()) {
    spacingSumNs.fetch_add(gap, std::memory_order_relaxed);
    spacingCount.fetch_add(1, std::memory_order_relaxed);
    const uint64_t run = closeRun.fetch_add(1, std::memory_order_relaxed) + 1;
    if (run >= kRunReads) {
      if (const uint64_t held = pendingLongNs.exchange(0, std::memory_order_relaxed)) {
        heldSumNs.fetch_add(held, std::memory_order_relaxed);
        heldCount.fetch_add(1, std::memory_order_relaxed);
      }
    }
  } else {
    const bool afterRun = closeRun.exchange(0, std::memory_order_relaxed) >= kRunReads;
    // A long spacing that another pause follows before a run is no capture's: dropped.
    pendingLongNs.store(gap >= kHeldUpLimitNs && afterRun ? gap : 0, std::memory_order_relaxed);
  }
  if (gap < kHeldUpLimitNs) {
    heldSumNs.fetch_add(gap, std::memory_order_relaxed);
    heldCount.fetch_add(1, std::memory_order_relaxed);
  }
}

uint64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Another device on the port (FAKE_PARPORT_HOLDER), holding it from the library's load until
// FAKE_PARPORT_HOLD_MS later, or for good.
uint64_t loadNs = 0;
bool HolderHolds() {
  if (settings.holder[0] == '\0') return false;
  return settings.holdMs == kNever || NowNs() < loadNs + settings.holdMs * 1000000u;
}

// The driver's claim while another device holds the port: parport_claim_or_block sleeps until the
// holder lets go and ends early only for a signal (EINTR), which neither SA_RESTART nor the
// descriptor's O_NONBLOCK changes. False when a signal came first.
bool WaitForHolder() {
  if (settings.holdMs == kNever) {
    ppoll(nullptr, 0, nullptr, nullptr);  // returns only for a signal
    return false;
  }
  const uint64_t until = loadNs + settings.holdMs * 1000000u;
  const timespec at{static_cast<time_t>(until / 1000000000u), static_cast<long>(until % 1000000000u)};
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == 0;
}

// /proc/sys/dev/parport/parportN/devices/active for the device /dev/parportN, and the name the
// driver gives a program's device on that port ("ppdev" and the port's number).
char activePath[320] = "";
char ownName[32] = "";

Slot* SlotOf(int fd) {
  if (fd < 0) return nullptr;
  for (Slot& slot : slots) {
    if (slot.fd.load(std::memory_order_acquire) == fd) return &slot;
  }
  return nullptr;
}

int Fail(int error) {
  errno = error;
  return -1;
}

template <class T>
int Put(void* argument, T value) {
  if (!argument) return Fail(EFAULT);
  std::memcpy(argument, &value, sizeof value);
  return 0;
}

template <class T>
int Take(const void* argument, T& value) {
  if (!argument) return Fail(EFAULT);
  std::memcpy(&value, argument, sizeof value);
  return 0;
}

// One bus cycle: busy until the read is due to end; returns that moment, when the level is taken.
uint64_t BusCycle(Slot& slot) {
  uint64_t now = NowNs();
  const uint64_t previousEnd = slot.readEndNs.load(std::memory_order_relaxed);
  const bool onGrid = previousEnd != 0 && now < previousEnd + kBackToBackNs;
  const uint64_t end = (onGrid ? previousEnd : now) + settings.readNs;
  slot.readEndNs.store(end, std::memory_order_relaxed);
  while (now < end) now = NowNs();
  const uint64_t lastReturn = lastReturnNs.exchange(now, std::memory_order_relaxed);
  if (lastReturn != 0) CountSpacing(now - lastReturn);
  return now;
}

// The control lines are open collector on both sides of the Y cable: a pin is low when the printer
// side or the port's own output pulls it low. The port pulls nStrobe, nAutoFd and nSelectIn low when
// their latch bit is 1 and nInit when its bit is 0 (the same inversions as the read), so only a
// latch of 0x04 leaves every line to the printer side.
unsigned char ControlRead(uint8_t printerSide, unsigned char latch) {
  constexpr uint8_t kInverted = SignalGenerator::kControlInverted;
  const auto pinsHigh = static_cast<uint8_t>((printerSide ^ kInverted) & (latch ^ kInverted) & 0x0F);
  return static_cast<unsigned char>(pinsHigh ^ kInverted);
}

// What a register shows `sinceClaimNs` after the claim: the status register the generator's
// status lines; the data register the port's own latch in forward direction and the lines once
// switched to input; the control register the pins, or the latch where the driver reads back its
// soft copy (the default: Linux's parport_pc answers PPRCONTROL so, without reading the register;
// FAKE_PARPORT_CONTROL=pins for the pins, as a program with the hardware's own register would see
// them). Control reads carry bits 0..3 only, as the driver masks.
unsigned char RegisterLevel(const Slot& slot, TraceKind reg, uint64_t sinceClaimNs) {
  switch (reg) {
    case TraceKind::kData:
      return slot.reverse.load(std::memory_order_relaxed) ? SignalGenerator::DataAt(sinceClaimNs)
                                                          : slot.data.load(std::memory_order_relaxed);
    case TraceKind::kControl: {
      const unsigned char latch = slot.control.load(std::memory_order_relaxed);
      if (settings.controlLatch) return latch & 0x0F;
      return ControlRead(SignalGenerator::ControlAt(sinceClaimNs), latch);
    }
    default:
      return SignalGenerator::LevelAt(sinceClaimNs);
  }
}

// PPRSTATUS, PPRDATA, PPRCONTROL: counted, failed or answered after one bus cycle, and traced.
int ReadRegister(Slot& slot, int fd, TraceKind reg, void* argument) {
  if (!argument) return Fail(EFAULT);
  const uint64_t readNumber = registerReads.fetch_add(1, std::memory_order_relaxed) + 1;
  if (readNumber > settings.failAfter) {
    if (readNumber == settings.failAfter + 1) LogEvent("read-failed", fd, ErrnoName(settings.failErrno));
    return Fail(settings.failErrno);
  }
  const uint64_t now = BusCycle(slot);
  if (readNumber == settings.vanishAfter) {
    gone.store(true);
    LogEvent("vanish", fd);
  }
  // The waveform's own time: FAKE_PARPORT_SLOWDOWN stretches it (the text at 9600 / N baud).
  const uint64_t waveNs = (now - slot.claimNs.load(std::memory_order_relaxed)) / settings.slowdown;
  const unsigned char value = RegisterLevel(slot, reg, waveNs);
  TraceRecord(now, reg, value);
  return Put<unsigned char>(argument, value);
}

int Claim(Slot& slot, int fd) {
  if (settings.claimErrno != 0) {
    LogEvent("claim-refused", fd, ErrnoName(settings.claimErrno));
    return Fail(settings.claimErrno);
  }
  if (slot.claimed.load()) return Fail(EINVAL);  // the driver: "you've already got it"
  // The driver leaves an interrupted claim's device on the port's wait list; claiming again would
  // put it there twice. Only a new descriptor starts clean.
  if (slot.waitListed.load()) {
    LogEvent("claim-after-interrupt", fd);
    return Fail(EINVAL);
  }
  if (HolderHolds()) {
    // An exclusive registration fails while any other device is registered (ENXIO, at once).
    if (slot.exclusive.load()) {
      LogEvent("claim-refused", fd, ErrnoName(ENXIO));
      return Fail(ENXIO);
    }
    LogEvent("claim-wait", fd);
    if (!WaitForHolder()) {
      slot.waitListed.store(true);
      LogEvent("claim-interrupted", fd);
      return Fail(EINTR);
    }
  }
  const uint64_t now = NowNs();
  TraceRecord(now, TraceKind::kClaim, 0);
  slot.claimNs.store(now);
  slot.readEndNs.store(0);
  slot.registered.store(true);
  slot.claimed.store(true);
  LogEvent("claim", fd);
  return 0;
}

// With FAKE_PARPORT_LOG_REQUESTS: "request fd=5 PPWCONTROL 04", what a client (an emulator that
// passes a guest's port through, say) asks of the port besides the reads, which the trace has.
void LogRequest(int fd, unsigned long request, const void* argument) {
  if (!settings.logRequests) return;
  char detail[48];
  int value = -1;
  const char* name = nullptr;
  switch (request) {
    case PPWDATA: name = "PPWDATA"; break;
    case PPWCONTROL: name = "PPWCONTROL"; break;
    case PPDATADIR: name = "PPDATADIR"; break;
    case PPSETMODE: name = "PPSETMODE"; break;
    case PPGETMODE: name = "PPGETMODE"; break;
    case PPCLAIM: name = "PPCLAIM"; break;
    case PPRELEASE: name = "PPRELEASE"; break;
    case PPYIELD: name = "PPYIELD"; break;
    case PPEXCL: name = "PPEXCL"; break;
    case PPRSTATUS: case PPRDATA: case PPRCONTROL: return;
    default: break;
  }
  if (argument && (request == PPWDATA || request == PPWCONTROL)) value = *static_cast<const unsigned char*>(argument);
  else if (argument && (request == PPDATADIR || request == PPSETMODE)) std::memcpy(&value, argument, sizeof value);
  if (name && value >= 0) std::snprintf(detail, sizeof detail, "%s %02x", name, static_cast<unsigned>(value));
  else if (name) std::snprintf(detail, sizeof detail, "%s", name);
  else std::snprintf(detail, sizeof detail, "0x%lx", request);
  LogEvent("request", fd, detail);
}

}  // namespace

void InitDevice(const Settings& from, int (*realOpen)(const char*, int, ...)) {
  settings = from;
  loadNs = NowNs();
  const char* port = std::strrchr(settings.device, '/');
  port = port ? port + 1 : settings.device;
  std::snprintf(activePath, sizeof activePath, "/proc/sys/dev/parport/%s/devices/active", port);
  if (std::strncmp(port, "parport", 7) == 0) std::snprintf(ownName, sizeof ownName, "ppdev%s", port + 7);
  gone.store(settings.vanishAfter == 0);
  OpenLog(settings.logPath, realOpen);
  OpenTrace(settings.tracePath, settings.traceLimit, settings.readNs, realOpen);
}

bool IsDevicePath(const char* path) { return path && std::strcmp(path, settings.device) == 0; }

bool IsActivePath(const char* path) { return path && std::strcmp(path, activePath) == 0; }

int OpenActiveFile() {
  bool claimed = false;
  for (const Slot& slot : slots) claimed = claimed || (slot.fd.load() >= 0 && slot.claimed.load());
  const char* name = HolderHolds() ? settings.holder : claimed ? ownName : "none";
  LogEvent("active", -1, name);
  char text[40];
  const int length = std::snprintf(text, sizeof text, "%s\n", name);
  const int fd = memfd_create("fake_parport_active", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (::write(fd, text, static_cast<size_t>(length)) != length || ::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(fd);
    return Fail(error);
  }
  return fd;
}

int OpenDevice(int flags, int (*realOpen)(const char*, int, ...), int (*realClose)(int)) {
  if (settings.absent || gone.load()) {
    LogEvent("open-refused", -1, "ENOENT");
    return Fail(ENOENT);
  }
  const int fd = realOpen("/dev/null", flags & (O_ACCMODE | O_CLOEXEC | O_NONBLOCK));
  if (fd < 0) return -1;
  for (Slot& slot : slots) {
    int expected = -1;
    if (slot.fd.load() == -1 && slot.fd.compare_exchange_strong(expected, fd)) {
      slot.claimed.store(false);
      slot.registered.store(false);
      slot.exclusive.store(false);
      slot.waitListed.store(false);
      slot.mode.store(IEEE1284_MODE_COMPAT);
      slot.data.store(0);
      slot.control.store(kControlAtOpen);
      slot.reverse.store(false);
      LogEvent("open", fd);
      return fd;
    }
  }
  realClose(fd);
  return Fail(EMFILE);
}

bool IsDeviceFd(int fd) { return SlotOf(fd) != nullptr; }

void ForgetDeviceFd(int fd) {
  Slot* slot = SlotOf(fd);
  if (!slot) return;
  const bool claimed = slot->claimed.exchange(false);
  LogEvent("close", fd, claimed ? "claimed" : nullptr);
  if (claimed) {
    TraceRecord(NowNs(), TraceKind::kRelease, 0);
    FlushTrace();
  }
  slot->fd.store(-1, std::memory_order_release);
}

int DeviceIoctl(int fd, unsigned long request, void* argument) {
  Slot* slot = SlotOf(fd);
  if (!slot) return Fail(EBADF);
  if (gone.load(std::memory_order_relaxed)) return Fail(ENODEV);
  LogRequest(fd, request, argument);

  // Requests that do not need the port claimed.
  switch (request) {
    case PPCLAIM:
      return Claim(*slot, fd);
    case PPEXCL:
      if (slot->registered.load()) return Fail(EINVAL);
      slot->exclusive.store(true);
      return 0;
    case PPGETMODE:
      return Put<int>(argument, slot->mode.load());
    case PPSETMODE: {
      int mode = 0;
      if (Take(argument, mode) != 0) return -1;
      slot->mode.store(mode);
      return 0;
    }
    default:
      break;
  }

  // The driver tests the claim before it looks at the request: unknown ones are EINVAL here too.
  if (!slot->claimed.load()) return Fail(EINVAL);
  switch (request) {
    case PPRELEASE: {
      slot->claimed.store(false);
      // The mean spacings in picoseconds, formatted on the stack: no allocation here.
      char detail[128];
      const uint64_t count = spacingCount.load();
      const uint64_t meanPs = count ? spacingSumNs.load() * 1000 / count : 0;
      const uint64_t held = heldCount.load();
      const uint64_t heldPs = held ? heldSumNs.load() * 1000 / held : 0;
      std::snprintf(detail, sizeof detail, "spacing_ns=%llu.%03llu reads=%llu held_up_ns=%llu.%03llu",
                    static_cast<unsigned long long>(meanPs / 1000), static_cast<unsigned long long>(meanPs % 1000),
                    static_cast<unsigned long long>(count), static_cast<unsigned long long>(heldPs / 1000),
                    static_cast<unsigned long long>(heldPs % 1000));
      LogEvent("release", fd, detail);
      TraceRecord(NowNs(), TraceKind::kRelease, 0);
      FlushTrace();
      return 0;
    }
    case PPYIELD:
      return 0;
    case PPRSTATUS:
      return ReadRegister(*slot, fd, TraceKind::kStatus, argument);
    case PPRDATA:
      return ReadRegister(*slot, fd, TraceKind::kData, argument);
    case PPRCONTROL:
      return ReadRegister(*slot, fd, TraceKind::kControl, argument);
    case PPWDATA: {
      unsigned char value = 0;
      if (Take(argument, value) != 0) return -1;
      slot->data.store(value);
      return 0;
    }
    case PPWCONTROL: {
      unsigned char value = 0;
      if (Take(argument, value) != 0) return -1;
      slot->control.store(value);
      return 0;
    }
    case PPDATADIR: {
      int direction = 0;
      if (Take(argument, direction) != 0) return -1;
      slot->reverse.store(direction != 0);
      return 0;
    }
    default:
      return Fail(ENOTTY);
  }
}

void FinishAtExit() {
  for (Slot& slot : slots) {
    const int fd = slot.fd.load();
    if (fd >= 0) LogEvent("exit", fd, slot.claimed.load() ? "claimed" : "open");
  }
  FlushTrace();
}

}  // namespace fake_parport
