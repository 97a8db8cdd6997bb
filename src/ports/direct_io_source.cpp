#include "ports/direct_io_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ports/locked_pages.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LPT_HAVE_PORT_IO 1
#else
#define LPT_HAVE_PORT_IO 0
#endif

namespace {
// ioperm reaches the ports below 0x400; above them only the I/O privilege level does.
constexpr unsigned kIopermLimit = 0x400;

int GrantPort(uint16_t address, bool grant) {
#if LPT_HAVE_PORT_IO
  if (address < kIopermLimit) return ioperm(address, 1, grant ? 1 : 0);
  return iopl(grant ? 3 : 0);
#else
  (void)address;
  (void)grant;
  errno = ENOSYS;
  return -1;
#endif
}
}  // namespace

std::string DirectIoSource::NameFor(uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%Xh", static_cast<unsigned>(address));
  return std::string("Druckerport ") + text;
}

std::unique_ptr<DirectIoSource> DirectIoSource::Open(uint16_t address, std::string& germanError) {
  if (GrantPort(address, true) != 0) {
    germanError = NameFor(address) + " l\x84sst sich nicht \x94" "ffnen: " + std::strerror(errno);
    return nullptr;
  }
  LockCurrentPagesBestEffort();
  return std::unique_ptr<DirectIoSource>(new DirectIoSource(address));
}

DirectIoSource::~DirectIoSource() { (void)GrantPort(address_, false); }

uint8_t DirectIoSource::ReadStatus() {
#if LPT_HAVE_PORT_IO
  return inb(address_);
#else
  return 0xFF;
#endif
}

