/*
 * Turns pixels back into characters by comparing bitmaps. Each cell is reduced to one byte per
 * pixel row, the layout the font uses, and that bitmap is the key into a map built from the font
 * on first use. CellInk scans the pixels directly and needs no table.
 */
#include "support/screen_text.h"

#include <array>
#include <cstdint>
#include <map>

#include "pc/font.h"
#include "host/screen.h"

namespace {
using Bitmap = std::array<uint8_t, kGlyphHeight>;

// Glyph bitmap -> character. Where characters share a glyph the first one inserted wins: the blank,
// then printable ASCII, then the rest of the code page.
const std::map<Bitmap, char>& GlyphTable() {
  static const std::map<Bitmap, char> table = [] {
    std::map<Bitmap, char> t;
    auto add = [&t](int ch) {
      Bitmap b{};
      for (int r = 0; r < kGlyphHeight; ++r) b[r] = kCp437Font[ch][r];
      // emplace leaves an existing entry alone, so the order of the loops below settles which
      // character a shared glyph reads as.
      t.emplace(b, static_cast<char>(ch));
    };
    for (int ch = 0x20; ch < 0x7F; ++ch) add(ch);
    for (int ch = 0x80; ch < 0x100; ++ch) add(ch);
    for (int ch = 0; ch < 0x20; ++ch) add(ch);
    add(0x7F);
    return t;
  }();
  return table;
}

Bitmap CellBitmap(const Screen& screen, int row, int column, int inkColour) {
  Bitmap b{};
  // Rows and columns count from 1: with glyphs 8 pixels wide, column 3 starts at x = 16.
  const int x0 = (column - 1) * kGlyphWidth;
  const int y0 = (row - 1) * kGlyphHeight;
  for (int r = 0; r < kGlyphHeight; ++r) {
    for (int c = 0; c < kGlyphWidth; ++c) {
      const uint8_t p = screen.Pixel(x0 + c, y0 + r);
      const bool ink = inkColour == kAnyInk ? p != 0 : p == inkColour;
      // The leftmost pixel is the top bit: c = 0 sets 0x80, c = 7 sets 0x01.
      if (ink) b[r] = static_cast<uint8_t>(b[r] | (0x80 >> c));
    }
  }
  return b;
}
}  // namespace

std::string ScreenText(const Screen& screen, int row, int first, int last, int inkColour) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    const auto& table = GlyphTable();
    const auto it = table.find(CellBitmap(screen, row, column, inkColour));
    text.push_back(it == table.end() ? kUnreadable : it->second);
  }
  return text;
}

int CellInk(const Screen& screen, int row, int column) {
  int ink = 0;
  for (int y = (row - 1) * kGlyphHeight; y < row * kGlyphHeight; ++y) {
    for (int x = (column - 1) * kGlyphWidth; x < column * kGlyphWidth; ++x) {
      const int p = screen.Pixel(x, y);
      if (p == 0) continue;
      // 0 can stand for "no ink yet" because pixels of value 0 were skipped above.
      if (ink == 0) ink = p;
      else if (ink != p) return -1;
    }
  }
  return ink;
}
