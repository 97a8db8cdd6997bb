#include "pc/print_screen.h"

#include <cerrno>

#include "pc/export_file.h"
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
  const WallTime now = host.LocalTime();
  const std::vector<uint8_t> png = EncodePng(PictureOf(screen));
  // Like the BIOS's print screen without a printer, a failure leaves the program running; the
  // notice in the window's title says what happened.
  if (png.empty()) {
    const std::string wanted = ExportStem(now) + ".png";
    host.ShowNotice(ExportNotice(wanted, NewFile{Failure{Operation::WriteOutput, ENOMEM, wanted}, {}}));
    return;
  }
  WriteExport(host, now, ".png", png);
}
