#include "ports/ppdev_source.h"

#include <grp.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/port_lines.h"
#include "ports/port_claim.h"

const unsigned long PpdevSource::kReadStatus = PPRSTATUS;
const unsigned long PpdevSource::kReadData = PPRDATA;
const unsigned long PpdevSource::kReadControl = PPRCONTROL;

namespace {
// nStrobe, nAutoFd and nSelectIn are pulled low by a 1 in their register bit, nInit by a 0: this
// value leaves all four open-collector outputs high, so that another device can drive them.
constexpr unsigned char kControlReleased = AllPinsHigh(PortRegister::Control);
constexpr unsigned char kControlLines = LineBits(PortRegister::Control);
static_assert(kControlReleased == PARPORT_CONTROL_INIT, "the kernel's bits are the table's");
static_assert(kControlLines == (PARPORT_CONTROL_STROBE | PARPORT_CONTROL_AUTOFD | PARPORT_CONTROL_INIT |
                                PARPORT_CONTROL_SELECT));
// The command that lets this user open the device: joining its group, where that group may read
// and write it (udev gives the ports to lp, 0660). Empty where no group would help. usermod, not
// adduser: a minimal system has only the first.
std::string JoinGroupCommand(const std::string& device) {
  struct stat info {};
  constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
  if (::stat(device.c_str(), &info) != 0 || (info.st_mode & kGroupReadWrite) != kGroupReadWrite || info.st_gid == 0)
    return {};
  char buffer[4096];
  group grp {};
  group* groupFound = nullptr;
  if (getgrgid_r(info.st_gid, &grp, buffer, sizeof buffer, &groupFound) != 0 || !groupFound) return {};
  const std::string groupName = grp.gr_name;
  passwd user {};
  passwd* userFound = nullptr;
  if (getpwuid_r(geteuid(), &user, buffer, sizeof buffer, &userFound) != 0 || !userFound) return {};
  return "usermod -aG " + groupName + " " + user.pw_name;
}
}  // namespace

Result<std::unique_ptr<PpdevSource>> PpdevSource::Open(const std::string& device) {
  Result<int> fd = OpenAndClaim(device, kClaimPatience, NameFor(device));
  if (!fd) {
    Failure failure = fd.WhatFailed();
    if (failure.operation == Operation::OpenPort && (failure.error == EACCES || failure.error == EPERM))
      failure.detail = JoinGroupCommand(device);
    return failure;
  }
  return std::unique_ptr<PpdevSource>(new PpdevSource(device, *fd));
}

PpdevSource::~PpdevSource() {
  if (restoreDirection_) {
    int forward = 0;
    (void)::ioctl(fd_, PPDATADIR, &forward);
  }
  if (restoreControl_) (void)::ioctl(fd_, PPWCONTROL, &control_);
  ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
}

void PpdevSource::NoteFailure(int error) {
  if (readError_ == 0) readError_ = error != 0 ? error : EIO;
}

uint8_t PpdevSource::ReadRegister(unsigned long request) {
  unsigned char value = 0xFF;
  if (::ioctl(fd_, request, &value) != 0) {
    NoteFailure(errno);
    return 0xFF;
  }
  return value;
}

Result<void> PpdevSource::PrepareInputs(RegisterSet registers) {
  if (registers & RegisterBit(PortRegister::Data)) {
    int reverse = 1;
    if (::ioctl(fd_, PPDATADIR, &reverse) != 0) {
      NoteFailure(errno);
      return LastRead();
    }
    restoreDirection_ = true;
  }
  if (registers & RegisterBit(PortRegister::Control)) {
    unsigned char control = 0;
    if (::ioctl(fd_, PPRCONTROL, &control) != 0) {
      NoteFailure(errno);
      return LastRead();
    }
    if (!restoreControl_) control_ = control;
    unsigned char released = static_cast<unsigned char>((control & ~kControlLines) | kControlReleased);
    if (::ioctl(fd_, PPWCONTROL, &released) != 0) {
      NoteFailure(errno);
      return LastRead();
    }
    restoreControl_ = true;
  }
  return {};
}
