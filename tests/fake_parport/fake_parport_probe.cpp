// A small client of a ppdev device for the fake port's own test: it does the steps named on its
// command line, in order, on one descriptor of DEVICE and prints one line per step: the step's
// name, "ok" or the errno's name, and what it read. Run it with the fake preloaded:
//
//   LD_PRELOAD=libfake_parport.so fake_parport_probe /dev/parport0 open claim status reads:10 release close
//
// Steps:
//   open | open64 | openat | openat64 | __open_2 | __open64_2 | __openat_2 | __openat64_2
//                     open DEVICE O_RDWR|O_CLOEXEC through that entry point of libc
//   close  claim  release  yield  excl      the call; "STEP ok" or "STEP EBUSY"
//   claimwait:MS       PPCLAIM with an alarm MS milliseconds later (a handler that does nothing):
//                      "claimwait ok", or "claimwait EINTR" when the alarm ended the wait
//   active             the kernel's name of the port's holder (/proc/sys/dev/parport/parportN/
//                      devices/active for /dev/parportN): "active ok ppdev0", "active ok none"
//   getmode  rdata  rcontrol  status        ... and the value read ("status ok 9f")
//   setmode:N  wdata:HEX  wcontrol:HEX      write a value
//   datadir:N                               PPDATADIR: N non-zero switches the data lines to input
//   unknown                                 a ppdev request the driver has but the fake does not
//   cloexec                                 whether the descriptor has FD_CLOEXEC ("cloexec ok 1")
//   reads:N            N status reads, their results as runs: "reads ok*5 EIO*3"
//   timed:N[:R]        N reads of register R (d data, s status, c control; s by default):
//                      "timed ok NS" with NS the mean time of one read
//   trace:MS[:RS]      reads for MS milliseconds, in rounds of the registers RS in that order (d,
//                      s, c; s by default): "trace ok READS W S", then one line "B A HEX R" per
//                      read: B and A the times (ns) just before and just after the read, counted
//                      from S, the CLOCK_MONOTONIC time just before the last claim, W how long
//                      that claim took, R the register
//   other:PATH         open PATH read-only, "other ok N" with N its FIONREAD count, or the errno
//   pause:US           sleep US microseconds ("pause ok")
#include <fcntl.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_settings.h"

extern "C" {
// The _FORTIFY_SOURCE entry points, declared by glibc only in fortified builds.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
}

namespace {

uint64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

const char* Result(int status) { return status == 0 ? "ok" : fake_parport::ErrnoName(errno); }

int OpenBy(const std::string& how, const char* device) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC;
  if (how == "open") return open(device, kFlags);
  if (how == "open64") return open64(device, kFlags);
  if (how == "openat") return openat(AT_FDCWD, device, kFlags);
  if (how == "openat64") return openat64(AT_FDCWD, device, kFlags);
  if (how == "__open_2") return __open_2(device, kFlags);
  if (how == "__open64_2") return __open64_2(device, kFlags);
  if (how == "__openat_2") return __openat_2(AT_FDCWD, device, kFlags);
  if (how == "__openat64_2") return __openat64_2(AT_FDCWD, device, kFlags);
  return -2;
}

void Reads(int fd, unsigned long count) {
  std::string runs;
  std::string current;
  unsigned long length = 0;
  for (unsigned long i = 0; i < count; ++i) {
    unsigned char status = 0;
    const std::string result = Result(ioctl(fd, PPRSTATUS, &status));
    if (result != current && length != 0) {
      runs += " " + current + "*" + std::to_string(length);
      length = 0;
    }
    current = result;
    ++length;
  }
  if (length != 0) runs += " " + current + "*" + std::to_string(length);
  std::printf("reads%s\n", runs.c_str());
}

// The read request of register letter R: d data, s status, c control.
unsigned long ReadRequest(char r) { return r == 'd' ? PPRDATA : r == 'c' ? PPRCONTROL : PPRSTATUS; }

void Timed(int fd, unsigned long count, char r) {
  const unsigned long request = ReadRequest(r);
  const uint64_t start = NowNs();
  for (unsigned long i = 0; i < count; ++i) {
    unsigned char byte = 0;
    if (ioctl(fd, request, &byte) != 0) {
      std::printf("timed %s\n", Result(-1));
      return;
    }
  }
  std::printf("timed ok %llu\n", static_cast<unsigned long long>((NowNs() - start) / (count ? count : 1)));
}

// Just before and just after the last PPCLAIM: the fake's waveform starts between the two.
uint64_t claimStartNs = 0, claimEndNs = 0;

void Trace(int fd, unsigned long milliseconds, const std::string& registers) {
  struct Read {
    uint64_t before, after;
    unsigned char byte;
    char r;
  };
  std::vector<Read> reads;
  reads.reserve(milliseconds * 1000);
  const uint64_t end = NowNs() + milliseconds * 1000000u;
  for (bool more = true; more;) {
    for (const char r : registers) {
      unsigned char byte = 0;
      const uint64_t before = NowNs();
      if (ioctl(fd, ReadRequest(r), &byte) != 0) {
        std::printf("trace %s\n", Result(-1));
        return;
      }
      const uint64_t after = NowNs();
      reads.push_back({before, after, byte, r});
      more = after < end;
    }
  }
  std::printf("trace ok %zu %llu %llu\n", reads.size(), static_cast<unsigned long long>(claimEndNs - claimStartNs),
              static_cast<unsigned long long>(claimStartNs));
  for (const Read& read : reads) {
    std::printf("%llu %llu %02x %c\n", static_cast<unsigned long long>(read.before - claimStartNs),
                static_cast<unsigned long long>(read.after - claimStartNs), read.byte, read.r);
  }
}

extern "C" void OnAlarm(int) {}

// A claim that an alarm ends if it still waits then, as a program bounds the driver's wait.
void ClaimWait(int fd, unsigned long milliseconds) {
  struct sigaction alarm {};
  alarm.sa_handler = OnAlarm;
  sigemptyset(&alarm.sa_mask);
  sigaction(SIGALRM, &alarm, nullptr);
  itimerval when{};
  when.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  when.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
  setitimer(ITIMER_REAL, &when, nullptr);
  const int status = ioctl(fd, PPCLAIM);
  const int error = errno;
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  errno = error;
  std::printf("claimwait %s\n", Result(status));
}

void Active(const char* device) {
  const char* port = std::strrchr(device, '/');
  const std::string path = std::string("/proc/sys/dev/parport/") + (port ? port + 1 : device) + "/devices/active";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("active %s\n", Result(-1));
    return;
  }
  char text[64] = {};
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  std::string name(text, length > 0 ? static_cast<size_t>(length) : 0);
  if (!name.empty() && name.back() == '\n') name.pop_back();
  std::printf("active ok %s\n", name.c_str());
}

void Other(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("other %s\n", Result(-1));
    return;
  }
  int available = -1;
  const int status = ioctl(fd, FIONREAD, &available);
  if (status == 0) std::printf("other ok %d\n", available);
  else std::printf("other %s\n", Result(status));
  close(fd);
}

void Step(const std::string& step, const char* device, int& fd) {
  const size_t colon = step.find(':');
  const std::string name = step.substr(0, colon);
  const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
  unsigned char byte = 0;
  int mode = 0;

  if (const int opened = OpenBy(name, device); opened != -2) {
    fd = opened;
    std::printf("%s %s\n", name.c_str(), Result(opened < 0 ? -1 : 0));
  } else if (name == "close") {
    std::printf("close %s\n", Result(close(fd)));
  } else if (name == "claim") {
    claimStartNs = NowNs();
    const int status = ioctl(fd, PPCLAIM);
    claimEndNs = NowNs();
    std::printf("claim %s\n", Result(status));
  } else if (name == "claimwait") {
    ClaimWait(fd, std::strtoul(value.c_str(), nullptr, 10));
  } else if (name == "active") {
    Active(device);
  } else if (name == "release") {
    std::printf("release %s\n", Result(ioctl(fd, PPRELEASE)));
  } else if (name == "yield") {
    std::printf("yield %s\n", Result(ioctl(fd, PPYIELD)));
  } else if (name == "excl") {
    std::printf("excl %s\n", Result(ioctl(fd, PPEXCL)));
  } else if (name == "unknown") {
    unsigned char control = 0;
    std::printf("unknown %s\n", Result(ioctl(fd, PPWCTLONIRQ, &control)));
  } else if (name == "datadir") {
    int direction = std::atoi(value.c_str());
    std::printf("datadir %s\n", Result(ioctl(fd, PPDATADIR, &direction)));
  } else if (name == "getmode") {
    const int status = ioctl(fd, PPGETMODE, &mode);
    std::printf("getmode %s %d\n", Result(status), status == 0 ? mode : -1);
  } else if (name == "setmode") {
    mode = std::atoi(value.c_str());
    std::printf("setmode %s\n", Result(ioctl(fd, PPSETMODE, &mode)));
  } else if (name == "status" || name == "rdata" || name == "rcontrol") {
    const unsigned long request = name == "status" ? PPRSTATUS : name == "rdata" ? PPRDATA : PPRCONTROL;
    const int status = ioctl(fd, request, &byte);
    std::printf("%s %s %02x\n", name.c_str(), Result(status), byte);
  } else if (name == "wdata" || name == "wcontrol") {
    byte = static_cast<unsigned char>(std::strtoul(value.c_str(), nullptr, 16));
    std::printf("%s %s\n", name.c_str(), Result(ioctl(fd, name == "wdata" ? PPWDATA : PPWCONTROL, &byte)));
  } else if (name == "cloexec") {
    const int flags = fcntl(fd, F_GETFD);
    std::printf("cloexec %s %d\n", Result(flags < 0 ? -1 : 0), flags < 0 ? -1 : (flags & FD_CLOEXEC) != 0);
  } else if (name == "reads") {
    Reads(fd, std::strtoul(value.c_str(), nullptr, 10));
  } else if (name == "timed") {
    const size_t registers = value.find(':');
    Timed(fd, std::strtoul(value.c_str(), nullptr, 10),
          registers == std::string::npos ? 's' : value[registers + 1]);
  } else if (name == "trace") {
    const size_t registers = value.find(':');
    Trace(fd, std::strtoul(value.c_str(), nullptr, 10),
          registers == std::string::npos ? "s" : value.substr(registers + 1));
  } else if (name == "other") {
    Other(value.c_str());
  } else if (name == "pause") {
    usleep(static_cast<useconds_t>(std::strtoul(value.c_str(), nullptr, 10)));
    std::printf("pause ok\n");
  } else {
    std::fprintf(stderr, "fake_parport_probe: unknown step '%s'\n", step.c_str());
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fake_parport_probe DEVICE STEP...\n");
    return 2;
  }
  int fd = -1;
  for (int i = 2; i < argc; ++i) Step(argv[i], argv[1], fd);
  return 0;
}
