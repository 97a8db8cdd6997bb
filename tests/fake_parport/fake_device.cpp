#include "fake_device.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fake_log.h"
#include "ports/signal_generator.h"

namespace fake_parport {
namespace {

// What the driver keeps per open file. Atomics throughout: the program may read the port from one
// thread while another closes a descriptor, and nothing here may take a lock or allocate.
struct Slot {
  std::atomic<int> fd{-1};
  std::atomic<bool> claimed{false};
  std::atomic<bool> registered{false};  // claimed once: PPEXCL comes too late from then on
  std::atomic<uint64_t> claimNs{0};
  std::atomic<int> mode{IEEE1284_MODE_COMPAT};
  std::atomic<unsigned char> data{0};
  std::atomic<unsigned char> control{0};
  std::atomic<uint64_t> readEndNs{0};  // when the last status read was due to end; 0: none yet
};

// A status read that comes within this time of the previous one's due end follows it directly:
// its bus cycle starts where that one ended. The fake's own clock reads (some tens of ns) and a
// caller's tight loop then do not stretch the period, and reads back to back are one read cost
// apart. A read called later starts when it is called: the time the caller was held up (by an
// interrupt, by preemption) is lost, as on a real port.
constexpr uint64_t kBackToBackNs = 250;

constexpr int kSlots = 16;
Slot slots[kSlots];
Settings settings;
std::atomic<uint64_t> statusReads{0};  // PPRSTATUS calls that reached the claimed port
std::atomic<bool> gone{false};         // vanished: the device has been unplugged
// The port's true time per read as the program sees it: the mean spacing of consecutive reads of
// one capture, logged with the release. Reads more than four read costs and 20 us apart belong to
// different captures (the program prints, serves its window and sets up the next pass between
// them), and those pauses are no read's time.
uint64_t SpacingLimitNs() { return 4 * settings.readNs + 20000; }
std::atomic<uint64_t> lastReturnNs{0};
std::atomic<uint64_t> spacingSumNs{0};
std::atomic<uint64_t> spacingCount{0};

uint64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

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

unsigned char ReadStatus(Slot& slot, uint64_t readNumber) {
  uint64_t now = NowNs();
  const uint64_t previousEnd = slot.readEndNs.load(std::memory_order_relaxed);
  const bool onGrid = previousEnd != 0 && now < previousEnd + kBackToBackNs;
  const uint64_t end = (onGrid ? previousEnd : now) + settings.readNs;
  slot.readEndNs.store(end, std::memory_order_relaxed);
  while (now < end) now = NowNs();
  const uint64_t lastReturn = lastReturnNs.exchange(now, std::memory_order_relaxed);
  if (lastReturn != 0 && now - lastReturn < SpacingLimitNs()) {
    spacingSumNs.fetch_add(now - lastReturn, std::memory_order_relaxed);
    spacingCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (readNumber == settings.vanishAfter) {
    gone.store(true);
    LogEvent("vanish", slot.fd.load());
  }
  return SignalGenerator::LevelAt(now - slot.claimNs.load(std::memory_order_relaxed));
}

int Claim(Slot& slot, int fd) {
  if (settings.claimErrno != 0) {
    LogEvent("claim-refused", fd, ErrnoName(settings.claimErrno));
    return Fail(settings.claimErrno);
  }
  if (slot.claimed.load()) return Fail(EINVAL);  // the driver: "you've already got it"
  slot.claimNs.store(NowNs());
  slot.readEndNs.store(0);
  slot.registered.store(true);
  slot.claimed.store(true);
  LogEvent("claim", fd);
  return 0;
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

}  // namespace

void InitDevice(const Settings& from, int (*realOpen)(const char*, int, ...)) {
  settings = from;
  gone.store(settings.vanishAfter == 0);
  OpenLog(settings.logPath, realOpen);
}

bool IsDevicePath(const char* path) { return path && std::strcmp(path, settings.device) == 0; }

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
      slot.mode.store(IEEE1284_MODE_COMPAT);
      slot.data.store(0);
      slot.control.store(0);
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
  slot->fd.store(-1, std::memory_order_release);
}

int DeviceIoctl(int fd, unsigned long request, void* argument) {
  Slot* slot = SlotOf(fd);
  if (!slot) return Fail(EBADF);
  if (gone.load(std::memory_order_relaxed)) return Fail(ENODEV);

  // Requests that do not need the port claimed.
  switch (request) {
    case PPCLAIM:
      return Claim(*slot, fd);
    case PPEXCL:
      return slot->registered.load() ? Fail(EINVAL) : 0;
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
      // The mean spacing in picoseconds, formatted on the stack: no allocation here.
      char detail[96];
      const uint64_t count = spacingCount.load();
      const uint64_t meanPs = count ? spacingSumNs.load() * 1000 / count : 0;
      std::snprintf(detail, sizeof detail, "spacing_ns=%llu.%03llu reads=%llu",
                    static_cast<unsigned long long>(meanPs / 1000), static_cast<unsigned long long>(meanPs % 1000),
                    static_cast<unsigned long long>(count));
      LogEvent("release", fd, detail);
      return 0;
    }
    case PPYIELD:
      return 0;
    case PPRSTATUS: {
      if (!argument) return Fail(EFAULT);
      const uint64_t readNumber = statusReads.fetch_add(1, std::memory_order_relaxed) + 1;
      if (readNumber > settings.failAfter) {
        if (readNumber == settings.failAfter + 1) LogEvent("read-failed", fd, ErrnoName(settings.failErrno));
        return Fail(settings.failErrno);
      }
      return Put<unsigned char>(argument, ReadStatus(*slot, readNumber));
    }
    case PPRDATA:
      return Put<unsigned char>(argument, slot->data.load());
    case PPWDATA: {
      unsigned char value = 0;
      if (Take(argument, value) != 0) return -1;
      slot->data.store(value);
      return 0;
    }
    case PPRCONTROL:
      return Put<unsigned char>(argument, slot->control.load());
    case PPWCONTROL: {
      unsigned char value = 0;
      if (Take(argument, value) != 0) return -1;
      slot->control.store(value);
      return 0;
    }
    default:
      return Fail(ENOTTY);
  }
}

void LogOpenDescriptorsAtExit() {
  for (Slot& slot : slots) {
    const int fd = slot.fd.load();
    if (fd >= 0) LogEvent("exit", fd, slot.claimed.load() ? "claimed" : "open");
  }
}

}  // namespace fake_parport
