#include "host/screen.h"

#include <algorithm>

namespace {
// The standard EGA palette register values of the 16 colours.
constexpr uint8_t kStandardEga[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
}  // namespace

Screen::Screen() { ResetPalette(); }

void Screen::Fill(uint8_t colour) {
  pixels_.fill(colour & 15);
  MarkAll();
}

Rgb Screen::EgaColour(uint8_t v) {
  // rgbRGB: bits 0..2 primary blue, green, red at 2/3 intensity; bits 3..5 the secondary at 1/3.
  auto level = [v](int primaryBit, int secondaryBit) {
    return static_cast<uint8_t>(((v >> primaryBit) & 1) * 0xAA + ((v >> secondaryBit) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

void Screen::SetBackground(uint8_t egaColour) {
  palette_[0] = EgaColour(egaColour & 0x3F);
  MarkAll();
}

void Screen::ResetPalette() {
  for (int i = 0; i < 16; ++i) palette_[i] = EgaColour(kStandardEga[i]);
  MarkAll();
}

bool Screen::TakeChangedRows(int& y0, int& y1) {
  if (dirtyTop_ > dirtyBottom_) return false;
  y0 = std::max(0, dirtyTop_);
  y1 = std::min(kScreenHeight - 1, dirtyBottom_);
  dirtyTop_ = kScreenHeight;
  dirtyBottom_ = -1;
  return true;
}
