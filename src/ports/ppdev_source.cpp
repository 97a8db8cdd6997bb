#include "ports/ppdev_source.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ports/sampling_priority.h"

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
  // A failing read leaves all lines high, as an unconnected port reads; the loop has no error path.
  unsigned char status = 0xFF;
  ::ioctl(fd_, PPRSTATUS, &status);
  return status;
}

void PpdevSource::Sample(uint8_t* dst, uint32_t count, uint16_t reload) {
  SamplingPriority priority;
  StatusSourceBase<PpdevSource>::Sample(dst, count, reload);
}
