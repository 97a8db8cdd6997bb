// Print Screen: the picture (palette colours, no pointer) as lpt-YYYYMMDD-HHMMSS.png in the
// current directory, replaced atomically so that a half-written file never stands there.
#include "pc/print_screen.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "files/atomic_file.h"
#include "pc/machine.h"

IndexedPicture PictureOf(const Screen& screen) {
  IndexedPicture picture{kScreenWidth, kScreenHeight, screen.Data(), {}};
  for (int i = 0; i < 16; ++i) {
    const Rgb c = screen.PaletteEntry(i);
    picture.palette[static_cast<size_t>(i)] = {c.r, c.g, c.b};
  }
  return picture;
}

void Machine::PrintScreen() {
  const std::string name = "lpt-" + CompactStamp(host.LocalTime()) + ".png";
  const std::vector<uint8_t> png = EncodePng(PictureOf(screen));
  // Like the BIOS's print screen without a printer, a failure leaves the program running; the
  // terminal is told.
  const int error = png.empty() ? ENOMEM : WriteFileAtomically(name, png);
  if (error != 0) std::cerr << "lptanalyzer: " << name << " nicht geschrieben: " << std::strerror(error) << "\n";
}
