/*
 * Reads a parallel port's registers directly, with permission from the kernel. Open checks the
 * address and obtains the permission before an object exists, so the register accesses rely on a
 * grant that lasts until the destructor. PrepareInputs may change the control register; the
 * destructor then puts it back.
 */
#include "ports/direct_io_source.h"

#include <cerrno>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LPT_HAVE_PORT_IO 1
#else
#define LPT_HAVE_PORT_IO 0
#endif

#include "core/port_lines.h"

namespace {
// ioperm reaches the ports below 0x400; above them only the I/O privilege level does.
constexpr unsigned kIopermLimit = 0x400;
// The data, status and control registers: from one below the status register's address.
constexpr unsigned kRegisters = 3;
constexpr uint8_t kInputDirection = 0x20;  // control bit 5
constexpr uint8_t kControlLines = LineBits(PortRegister::Control);
// nInit's output high, the three inverted ones too.
constexpr uint8_t kControlReleased = AllPinsHigh(PortRegister::Control);

int GrantPorts(uint16_t statusAddress, bool grant) {
#if LPT_HAVE_PORT_IO
  const unsigned first = PortBaseOf(statusAddress);
  // All three ports must lie below the limit: base 0x378 ends at 0x37B and takes ioperm, while
  // 0x3FE would reach 0x401 and takes iopl.
  if (first + kRegisters <= kIopermLimit) return ioperm(first, kRegisters, grant ? 1 : 0);
  return iopl(grant ? 3 : 0);
#else
  (void)statusAddress;
  (void)grant;
  // Set by hand so that Open reports this like a failed system call.
  errno = ENOSYS;
  return -1;
#endif
}
}  // namespace

std::string DirectIoSource::NameFor(uint16_t address) {
  char text[40];
  std::snprintf(text, sizeof text, "%Xh (Status %Xh)", PortBaseOf(address), static_cast<unsigned>(address));
  return std::string("Druckerport ") + text;
}

Result<std::unique_ptr<DirectIoSource>> DirectIoSource::Open(uint16_t address) {
  // Refused before any permission is taken; 0x379 over base 0x378 passes.
  if (address - PortBaseOf(address) != RegisterOffset(PortRegister::Status)) return Failure{Operation::OpenPort, EINVAL, NameFor(address)};
  if (GrantPorts(address, true) != 0) return ErrnoFailure(Operation::OpenPort, NameFor(address));
  return std::unique_ptr<DirectIoSource>(new DirectIoSource(address));
}

DirectIoSource::~DirectIoSource() {
  // Must precede the release below, since outb without the permission faults.
  if (restoreControl_) Out(Port(PortRegister::Control), control_);
  (void)GrantPorts(address_, false);
}

Result<void> DirectIoSource::PrepareInputs(RegisterSet registers) {
  const bool data = registers & RegisterBit(PortRegister::Data);
  const bool control = registers & RegisterBit(PortRegister::Control);
  if (!data && !control) return {};
  const uint16_t controlPort = Port(PortRegister::Control);
  const uint8_t before = In(controlPort);
  // Only the first call saves the register; a later one would save the value already changed here.
  if (!restoreControl_) control_ = before;
  uint8_t value = before;
  // The other bits stay as read: 0x0C becomes 0x2C.
  if (data) value |= kInputDirection;
  if (control) value = static_cast<uint8_t>((value & ~kControlLines) | kControlReleased);
  Out(controlPort, value);
  restoreControl_ = true;
  return {};
}

uint8_t DirectIoSource::In(uint16_t port) {
#if LPT_HAVE_PORT_IO
  return inb(port);
#else
  (void)port;
  return 0xFF;
#endif
}

void DirectIoSource::Out(uint16_t port, uint8_t value) {
#if LPT_HAVE_PORT_IO
  outb(value, port);
#else
  (void)port;
  (void)value;
#endif
}
