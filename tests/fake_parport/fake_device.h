#pragma once
// The fake parallel port behind one device path: which descriptors are open on it, whether the
// port is claimed, and the answers to the ppdev ioctls. The interposed libc functions
// (interpose.cpp) hand it the calls that concern the device and pass every other call on.
//
// Answered like the Linux ppdev driver: PPCLAIM, PPRELEASE, PPYIELD, PPEXCL, PPGETMODE,
// PPSETMODE, PPRSTATUS, PPRDATA, PPWDATA, PPRCONTROL, PPWCONTROL, PPDATADIR. Register access and
// PPRELEASE need the claim (EINVAL without), a second PPCLAIM is EINVAL, PPEXCL after the first
// claim is EINVAL, any other request is ENOTTY once claimed (EINVAL before: the driver tests the
// claim first). Once the device has vanished every request is ENODEV. While another device holds
// the port (FAKE_PARPORT_HOLDER) PPCLAIM sleeps until it lets go or a signal comes (EINTR; the
// descriptor cannot claim again), and after PPEXCL it fails at once with ENXIO.
//
// The port sniffs a printer transfer through a Y cable: the built-in signal generator's waveform
// at the time since the claim on CLOCK_MONOTONIC. The status register is SignalGenerator::LevelAt
// (the text on bit 4, Select; bit 7 marks the burst). The data register reads the port's own
// output latch (PPWDATA) in forward direction, the default, and the generator's data lines after
// PPDATADIR with a non-zero argument. The control register reads the four open-collector pins
// (a pin is low when the generator or the port's own latch pulls it low) with the register's
// inversions; the latch starts as the driver sets it, 0x0C, which pulls nSelectIn low.
//
// Every register read busy-spins on that clock until its end and returns the level at the moment
// it returns, as a register read returns what the lines showed at the end of its bus cycle. Reads
// back to back are one read cost apart: a read called within 0.25 us of its predecessor's end
// starts where that one ended (so the fake's own clock reads do not stretch the period); a later
// read starts when it is called, and the time the caller was held up is lost, as on a real port.
// A read that fails (an injected fault) fails at once, without the spin. Each read is traced
// (fake_trace.h) when FAKE_PARPORT_TRACE is set.
#include "fake_settings.h"

namespace fake_parport {

// Once, before any other call: the settings, and the open function of libc for the log.
void InitDevice(const Settings& settings, int (*realOpen)(const char*, int, ...));

bool IsDevicePath(const char* path);

// The kernel's name of the device that holds the port (/proc/sys/dev/parport/parportN/devices/
// active for /dev/parportN): the holder's, this process's own device ("ppdev0") while it has the
// port claimed, else "none". OpenActiveFile gives a descriptor that reads that line (and logs
// "active NAME").
bool IsActivePath(const char* path);
int OpenActiveFile();

// A new descriptor on the device: a descriptor of /dev/null (so that close, fcntl, dup and poll
// work on it) entered in the table. -1 and errno ENOENT when the device is absent or gone.
int OpenDevice(int flags, int (*realOpen)(const char*, int, ...), int (*realClose)(int));

bool IsDeviceFd(int fd);

// Forgets the descriptor (the caller closes it). A claim still held is dropped, as the driver
// releases the port when its last descriptor closes.
void ForgetDeviceFd(int fd);

// One ioctl on a device descriptor: 0, or -1 with errno set.
int DeviceIoctl(int fd, unsigned long request, void* argument);

// At the end of the process: a line in the log for every descriptor still open, and the trace
// written out.
void FinishAtExit();

}  // namespace fake_parport
