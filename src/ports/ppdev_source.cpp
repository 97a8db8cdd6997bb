#include "ports/ppdev_source.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cp437.h"
#include "ports/locked_pages.h"

std::unique_ptr<PpdevSource> PpdevSource::Open(const std::string& device, std::string& germanError) {
  const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    germanError = NameFor(device) + " l\x84sst sich nicht \x94" "ffnen: " + std::strerror(errno);
    return nullptr;
  }
  if (::ioctl(fd, PPCLAIM) != 0) {
    const int error = errno;
    ::close(fd);
    germanError = NameFor(device) + " l\x84sst sich nicht belegen: " + std::strerror(error);
    return nullptr;
  }
  LockCurrentPagesBestEffort();
  return std::unique_ptr<PpdevSource>(new PpdevSource(device, fd));
}

PpdevSource::~PpdevSource() {
  ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
}

uint8_t PpdevSource::ReadStatus() {
  unsigned char status = 0xFF;
  if (::ioctl(fd_, PPRSTATUS, &status) != 0) {
    if (readError_ == 0) readError_ = errno != 0 ? errno : EIO;
    return 0xFF;
  }
  return status;
}

std::string PpdevSource::Fault() const {
  if (readError_ == 0) return {};
  return "Lesefehler " + NameFor(device_) + ": " + Utf8ToCp437(std::strerror(readError_));
}
