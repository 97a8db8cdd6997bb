#pragma once
// Claiming a ppdev port that another device may hold, without waiting for ever and without
// stopping anyone else.
//
// Linux's PPCLAIM does not fail while another device holds the port: it sleeps in the driver
// (parport_claim_or_block) until the holder releases it, however long that takes, and only a
// signal ends that sleep (EINTR). O_NONBLOCK on the descriptor does not change that (ppdev reads it
// only for its read and write calls). Worse, ppdev runs every ioctl of every port under one lock,
// which a waiting PPCLAIM holds all the while: a program that waits to claim stops every other
// ppdev program's reads, the holder's own included (another analyser's capture stands still). An
// exclusive registration (PPEXCL) is no way out either: it fails whenever any other device is
// registered on the port, the printer driver `lp` included, which registers itself on every port
// for good, so with `lp` loaded no claim would ever work.
//
// So the claim looks first who holds the port, where the kernel says it
// (/proc/sys/dev/parport/parportN/devices/active): a program through ppdev is told at once; a
// driver (the printer driver printing) is waited for, up to the patience, by looking again, and
// the port claimed once it is free. PPCLAIM itself is bounded by a timer aimed at the calling
// thread, short, for the moment between the look and the claim in which another device may take
// the port. An interrupted claim leaves the device on the port's wait list (the driver does not
// take it off there), so that descriptor is closed (which unregisters the device and clears the
// list) and a new one opened: a second PPCLAIM on it would put the device on the list twice.
#include <optional>
#include <string>

#include "core/duration.h"
#include "core/failure.h"

// Opens `device` (O_RDWR) and claims it within `patience`. The descriptor, or the failure, whose
// subject is `subject`: OpenPort (errno; detail empty), ClaimPort (errno), WaitForPort EBUSY (the
// port is someone else's; detail: the holder as the kernel names it) or WaitForPort EINTR (a stop
// signal came during the wait).
Result<int> OpenAndClaim(const std::string& device, Duration patience, const std::string& subject);

// The port behind `device` as the kernel lists it ("parport0"), whatever the name it was reached
// by: a ppdev device's own number, or, where there is no such device (yet), the name with its
// symbolic links followed and "." and ".." taken out ("/dev/parport0/../parport0"). Nothing for
// anything else.
std::optional<std::string> KernelPortName(const std::string& device);

// The device that holds the port behind `device` ("/dev/parport0") as the kernel names it:
// "ppdev0" for a program through ppdev (the number is the port's), "lp" for the printer driver;
// "" when none does; nothing where the kernel's file cannot be read.
std::optional<std::string> PortHolder(const std::string& device);
