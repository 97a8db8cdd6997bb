#include "ports/sampling_processor_claim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Binds the abstract name for `cpu`; -1 where it is taken or no socket can be had.
int BindProcessorName(int cpu) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name: a leading NUL, no file anywhere, and its length counts, not a terminator.
  char name[sizeof address.sun_path - 1];
  const int length = snprintf(name, sizeof name, "lptanalyzer-sampling-cpu-%d", cpu);
  std::memcpy(address.sun_path + 1, name, static_cast<size_t>(length));
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(length));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SamplingProcessorClaim::SamplingProcessorClaim(SamplingProcessorClaim&& other) noexcept
    : sockets_(std::exchange(other.sockets_, {})) {}

SamplingProcessorClaim& SamplingProcessorClaim::operator=(SamplingProcessorClaim&& other) noexcept {
  if (this != &other) {
    Release();
    sockets_ = std::exchange(other.sockets_, {});
  }
  return *this;
}

bool SamplingProcessorClaim::Take(const std::vector<int>& cpus) {
  Release();
  for (const int cpu : cpus) {
    const int fd = BindProcessorName(cpu);
    if (fd < 0) {
      Release();
      return false;
    }
    sockets_.push_back(fd);
  }
  return Held();
}

void SamplingProcessorClaim::Release() {
  for (const int fd : sockets_) close(fd);
  sockets_.clear();
}
