#include "pc/text_console.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/number_text.h"
#include "pc/font.h"
#include "pc/pen.h"
#include "core/program_exit.h"
#include "host/screen.h"
#include "pc/timer.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 30;
constexpr int kScrollRows = 29;  // rows 1..29 scroll; row 30 stays

static_assert(std::endian::native == std::endian::little, "cell painting assumes little-endian words");

// For each glyph row byte, the eight cell pixels as a 64-bit word: 0xFF where the glyph has ink
// (bit 7 is the leftmost pixel, the lowest-addressed byte). AND with the colour in every byte
// gives the painted row in one store.
constexpr std::array<uint64_t, 256> MakeInkMasks() {
  std::array<uint64_t, 256> masks{};
  for (int b = 0; b < 256; ++b) {
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i) {
      if (b & (0x80 >> i)) m |= uint64_t{0xFF} << (8 * i);
    }
    masks[static_cast<size_t>(b)] = m;
  }
  return masks;
}
constexpr std::array<uint64_t, 256> kInkMasks = MakeInkMasks();
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

}  // namespace

void TextConsole::EnterGraphicsMode() {
  screen_.Fill(0);
  screen_.ResetPalette();
  textColour = 15;
  pen_.Reset();
  cursorRow = 1;
  cursorColumn = 1;
  wrapPending = false;
}

void TextConsole::SetColours(int foreground) { textColour = static_cast<uint8_t>(foreground & 15); }

void TextConsole::SetColours(int foreground, int background) {
  SetColours(foreground);
  screen_.ResetPalette();
  screen_.SetBackground(static_cast<uint8_t>(background & 0x3F));
}

void TextConsole::Locate(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) ErrorReport(5);
  cursorRow = row;
  cursorColumn = column;
  wrapPending = false;
}

void TextConsole::PrintText(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (length == 0) return;
  // A text that fits on a line but not in what is left of this one starts on a fresh line.
  if (!wrapPending && length <= kColumns && cursorColumn + length - 1 > kColumns) NewLine();
  for (int i = 0; i < length; ++i) {
    if (wrapPending) {
      Scroll();
      cursorRow = kScrollRows;
      cursorColumn = 1;
      wrapPending = false;
    }
    PaintCell(cursorRow, cursorColumn, static_cast<uint8_t>(text[static_cast<size_t>(i)]));
    if (++cursorColumn <= kColumns) continue;
    if (cursorRow < kScrollRows) {
      cursorColumn = 1;
      ++cursorRow;
    } else if (i == length - 1) {
      // The last character filled the bottom line: the line move (and its scroll) waits for the
      // next output, so that a Locate can still cancel it. The cursor stays on the character.
      cursorColumn = kColumns;
      wrapPending = true;
    } else {
      cursorColumn = 1;
      cursorRow = kScrollRows;
      Scroll();
    }
  }
}

void TextConsole::PrintNumber(int64_t value) {
  char text[24];
  size_t length = FormatNumber(value, text);
  text[length++] = ' ';
  PrintText(std::string_view(text, length));
}

std::string TextConsole::NumberText(int64_t value) { return ::NumberText(value); }

std::string TextConsole::Blanks(int count) {
  if (count < 0) ErrorReport(5);
  return std::string(static_cast<size_t>(count), ' ');
}

void TextConsole::NewLine() {
  if (wrapPending) {
    Scroll();
    cursorRow = kScrollRows;
    wrapPending = false;
  }
  cursorColumn = 1;
  if (cursorRow < kScrollRows) {
    ++cursorRow;
  } else {
    cursorRow = kScrollRows;
    Scroll();
  }
}

void TextConsole::ClearScreen() {
  screen_.Fill(0);
  cursorRow = 1;
  cursorColumn = 1;
  wrapPending = false;
  pen_.Home();
}

void TextConsole::Pause(double seconds) { timer_.Pause(seconds); }

void TextConsole::PaintCell(int row, int column, uint8_t ch) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  const uint64_t colour = kEveryByte * (textColour & 15);
  const uint8_t* glyph = kCp437Font[ch];
  const int top = (row - 1) * kGlyphHeight;
  uint8_t* p = screen_.Row(top) + (column - 1) * kGlyphWidth;
  for (int r = 0; r < kGlyphHeight; ++r, p += kScreenWidth) {
    const uint64_t cell = kInkMasks[glyph[r]] & colour;
    std::memcpy(p, &cell, sizeof cell);
  }
  screen_.MarkRows(top, top + kGlyphHeight - 1);
}

void TextConsole::InvertCell(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  const int top = (row - 1) * kGlyphHeight;
  uint8_t* p = screen_.Row(top) + (column - 1) * kGlyphWidth;
  for (int r = 0; r < kGlyphHeight; ++r, p += kScreenWidth) {
    uint64_t cell;
    std::memcpy(&cell, p, sizeof cell);
    cell ^= kEveryByte * 15;  // c -> 15 - c for every index 0..15
    std::memcpy(p, &cell, sizeof cell);
  }
  screen_.MarkRows(top, top + kGlyphHeight - 1);
}

void TextConsole::Scroll() {
  constexpr int kRegionBottom = kScrollRows * kGlyphHeight;  // first pixel row of row 30
  std::memmove(screen_.Row(0), screen_.Row(kGlyphHeight),
               static_cast<size_t>(kScreenWidth) * (kRegionBottom - kGlyphHeight));
  std::memset(screen_.Row(kRegionBottom - kGlyphHeight), 0, static_cast<size_t>(kScreenWidth) * kGlyphHeight);
  screen_.MarkRows(0, kRegionBottom - 1);
}
