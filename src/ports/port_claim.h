#pragma once
// Claiming a ppdev port that another device may hold, without waiting for ever.
//
// Linux's PPCLAIM does not fail while another device holds the port: it sleeps in the driver
// (parport_claim_or_block) until the holder releases it, however long that takes, and only a
// signal ends that sleep (EINTR). O_NONBLOCK on the descriptor does not change that (ppdev reads it
// only for its read and write calls), and an exclusive registration (PPEXCL) is no way out either:
// it fails whenever any other device is registered on the port, the printer driver `lp` included,
// which registers itself on every port for good, so with `lp` loaded no claim would ever work.
// ClaimWithin bounds the sleep instead: a timer aimed at the calling thread interrupts it.
//
// An interrupted claim leaves the device on the port's wait list (the driver does not take it off
// there), so the descriptor must be closed afterwards, which unregisters the device and clears the
// list; a second PPCLAIM on it would put the device on the list a second time.
#include <string>

#include "core/duration.h"

// PPCLAIM on `fd`, ended by the kernel's answer, by a signal, or after `patience`. 0 when claimed,
// else the errno: EINTR when a signal or the patience ended the wait.
int ClaimWithin(int fd, Duration patience);

// The device that holds the port behind `device` ("/dev/parport0") as the kernel names it in
// /proc/sys/dev/parport/parport0/devices/active: "ppdev0" for a program through ppdev (the number
// is the port's), "lp" for the printer driver. Empty when no device holds it or it cannot be read.
std::string PortHolder(const std::string& device);
