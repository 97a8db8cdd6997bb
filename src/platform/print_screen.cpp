// Print Screen: the picture (palette colours, no pointer) as lpt-YYYYMMDD-HHMMSS.png in the
// current directory, replaced atomically so that a half-written file never stands there.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/atomic_file.h"
#include "platform/machine.h"
#include "platform/png_writer.h"

void Machine::PrintScreen() {
  const WallTime t = host.LocalTime();
  char name[64];
  std::snprintf(name, sizeof name, "lpt-%04d%02d%02d-%02d%02d%02d.png", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  const std::vector<uint8_t> png = EncodePng(screen);
  // Like the BIOS's print screen without a printer, a failure leaves the program running; the
  // terminal is told.
  const int error = png.empty() ? ENOMEM : WriteFileAtomically(name, png);
  if (error != 0) std::cerr << "lptanalyzer: " << name << " nicht geschrieben: " << std::strerror(error) << "\n";
}
