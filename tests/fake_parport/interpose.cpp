// The libc functions the fake port stands in for, when the library is preloaded (LD_PRELOAD):
// the open family, ioctl and close. A call about the device path, or about a descriptor opened on
// it, goes to the fake device (fake_device.cpp), and so does an open of the kernel's file that names
// the port's holder; every other call goes on to the next definition,
// libc's, unchanged. glibc 2.36 routes a program's open() to the exported `open` (`open64` with
// 64-bit file offsets, `__open_2` and friends from _FORTIFY_SOURCE builds); all of them are here.
// fopen() and other calls inside libc use libc's internal entry points and are not seen: the
// program opens the port with open().
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>

#include "fake_device.h"
#include "fake_settings.h"

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using OpenCheckedFn = int (*)(const char*, int);
using OpenAtCheckedFn = int (*)(int, const char*, int);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

// libc's own definition of NAME, looked up on first use (a call may come from another library's
// constructor before ours has run). A race only looks the same symbol up twice.
template <class Fn>
Fn Next(std::atomic<Fn>& cache, const char* name) {
  Fn fn = cache.load(std::memory_order_acquire);
  if (!fn) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    cache.store(fn, std::memory_order_release);
  }
  return fn;
}

std::atomic<OpenFn> nextOpen, nextOpen64;
std::atomic<OpenAtFn> nextOpenAt, nextOpenAt64;
std::atomic<OpenCheckedFn> nextOpen2, nextOpen64_2;
std::atomic<OpenAtCheckedFn> nextOpenAt2, nextOpenAt64_2;
std::atomic<IoctlFn> nextIoctl;
std::atomic<CloseFn> nextClose;

OpenFn RealOpen() { return Next(nextOpen, "open"); }
CloseFn RealClose() { return Next(nextClose, "close"); }

// The settings are read once: by the constructor, or by the first open that comes before it.
std::atomic<int> initState{0};  // 0 not yet, 1 in progress, 2 done
void EnsureInit() {
  if (initState.load(std::memory_order_acquire) == 2) return;
  int expected = 0;
  if (initState.compare_exchange_strong(expected, 1)) {
    fake_parport::Settings settings;
    fake_parport::ReadSettings(settings);
    fake_parport::InitDevice(settings, RealOpen());
    initState.store(2, std::memory_order_release);
    return;
  }
  while (initState.load(std::memory_order_acquire) != 2) {
  }
}

// open(2) reads its third argument only when it creates a file.
bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// openat with a relative path names the device only from the working directory.
bool NamesDevice(int dirfd, const char* path) {
  return path && (path[0] == '/' || dirfd == AT_FDCWD) && fake_parport::IsDevicePath(path);
}

int OpenDevice(int flags) { return fake_parport::OpenDevice(flags, RealOpen(), RealClose()); }

// The kernel's file that names the port's holder, also seen from the working directory only.
bool NamesActiveFile(int dirfd, const char* path) {
  return path && (path[0] == '/' || dirfd == AT_FDCWD) && fake_parport::IsActivePath(path);
}

[[gnu::constructor]] void Load() { EnsureInit(); }
[[gnu::destructor]] void Unload() { fake_parport::FinishAtExit(); }

}  // namespace

#define FAKE_PARPORT_EXPORT [[gnu::visibility("default")]]
#define FAKE_PARPORT_MODE(flags, last)        \
  mode_t mode = 0;                            \
  if (TakesMode(flags)) {                     \
    va_list arguments;                        \
    va_start(arguments, last);                \
    mode = va_arg(arguments, mode_t);         \
    va_end(arguments);                        \
  }

extern "C" {

FAKE_PARPORT_EXPORT int open(const char* path, int flags, ...) {
  FAKE_PARPORT_MODE(flags, flags)
  EnsureInit();
  if (NamesDevice(AT_FDCWD, path)) return OpenDevice(flags);
  if (NamesActiveFile(AT_FDCWD, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpen, "open")(path, flags, mode);
}

FAKE_PARPORT_EXPORT int open64(const char* path, int flags, ...) {
  FAKE_PARPORT_MODE(flags, flags)
  EnsureInit();
  if (NamesDevice(AT_FDCWD, path)) return OpenDevice(flags);
  if (NamesActiveFile(AT_FDCWD, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpen64, "open64")(path, flags, mode);
}

FAKE_PARPORT_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  FAKE_PARPORT_MODE(flags, flags)
  EnsureInit();
  if (NamesDevice(dirfd, path)) return OpenDevice(flags);
  if (NamesActiveFile(dirfd, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpenAt, "openat")(dirfd, path, flags, mode);
}

FAKE_PARPORT_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  FAKE_PARPORT_MODE(flags, flags)
  EnsureInit();
  if (NamesDevice(dirfd, path)) return OpenDevice(flags);
  if (NamesActiveFile(dirfd, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpenAt64, "openat64")(dirfd, path, flags, mode);
}

// The _FORTIFY_SOURCE entry points: open without a mode argument.
FAKE_PARPORT_EXPORT int __open_2(const char* path, int flags) {
  EnsureInit();
  if (NamesDevice(AT_FDCWD, path)) return OpenDevice(flags);
  if (NamesActiveFile(AT_FDCWD, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpen2, "__open_2")(path, flags);
}

FAKE_PARPORT_EXPORT int __open64_2(const char* path, int flags) {
  EnsureInit();
  if (NamesDevice(AT_FDCWD, path)) return OpenDevice(flags);
  if (NamesActiveFile(AT_FDCWD, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpen64_2, "__open64_2")(path, flags);
}

FAKE_PARPORT_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  EnsureInit();
  if (NamesDevice(dirfd, path)) return OpenDevice(flags);
  if (NamesActiveFile(dirfd, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpenAt2, "__openat_2")(dirfd, path, flags);
}

FAKE_PARPORT_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  EnsureInit();
  if (NamesDevice(dirfd, path)) return OpenDevice(flags);
  if (NamesActiveFile(dirfd, path)) return fake_parport::OpenActiveFile();
  return Next(nextOpenAt64_2, "__openat64_2")(dirfd, path, flags);
}

// The third argument is a pointer or an int; both travel in the same register, so it is passed on
// as a pointer, as every ioctl wrapper does.
FAKE_PARPORT_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (fake_parport::IsDeviceFd(fd)) return fake_parport::DeviceIoctl(fd, request, argument);
  return Next(nextIoctl, "ioctl")(fd, request, argument);
}

FAKE_PARPORT_EXPORT int close(int fd) {
  fake_parport::ForgetDeviceFd(fd);
  return RealClose()(fd);
}

}  // extern "C"
