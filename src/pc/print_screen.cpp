#include "pc/print_screen.h"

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
  const Result<std::vector<uint8_t>> png = EncodePng(PictureOf(screen));
  // Like the BIOS's print screen without a printer, a failure leaves the program running; the
  // notice in the window's title says what happened.
  if (!png) {
    const std::string wanted = ExportStem(now) + ".png";
    Failure failure = png.WhatFailed();
    failure.subject = wanted;
    host.ShowNotice(ExportNotice(wanted, NewFile{failure, {}}));
    return;
  }
  WriteExport(host, now, ".png", *png);
}
