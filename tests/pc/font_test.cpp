#include "pc/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

const uint8_t* Glyph(int b) { return kCp437Font[b]; }

int Ink(int b) {
  int n = 0;
  for (int r = 0; r < kGlyphHeight; ++r) n += std::popcount(Glyph(b)[r]);
  return n;
}

bool IsEmptyCell(int b) { return b == 0x00 || b == 0x20 || b == 0xFF; }

TEST(Font, EveryByteButTheThreeBlanksHasItsOwnGlyph) {
  for (int b = 0; b < 256; ++b) {
    if (IsEmptyCell(b)) {
      EXPECT_EQ(Ink(b), 0) << "byte " << b;
      continue;
    }
    EXPECT_GT(Ink(b), 0) << "byte " << b;
    for (int other = 0; other < b; ++other) {
      if (IsEmptyCell(other)) continue;
      EXPECT_NE(std::memcmp(Glyph(b), Glyph(other), kGlyphHeight), 0) << "bytes " << other << " and " << b;
    }
  }
}

TEST(Font, UmlautsCarryTheirBaseLetterAndDotsAboveIt) {
  const std::pair<int, char> pairs[] = {{0x84, 'a'}, {0x94, 'o'}, {0x81, 'u'}, {0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'}};
  for (auto [umlaut, base] : pairs) {
    // More ink than the plain letter, and the extra ink sits at the top of the cell.
    EXPECT_GT(Ink(umlaut), Ink(base)) << umlaut;
    int topInk = 0;
    for (int r = 0; r < 5; ++r) topInk += std::popcount(Glyph(umlaut)[r]);
    EXPECT_GT(topInk, 0) << umlaut;
  }
  EXPECT_NE(std::memcmp(Glyph(0xE1), Glyph('B'), kGlyphHeight), 0);  // sharp s, not a capital B
}

// Box-drawing pieces must reach exactly the cell edges they join, or frames built from them show gaps.
struct BoxCase {
  int byte;
  bool left, right, top, bottom;
};

TEST(Font, BoxDrawingPiecesReachTheEdgesTheyJoin) {
  const BoxCase cases[] = {
      {0xC4, true, true, false, false},  {0xB3, false, false, true, true},  {0xC5, true, true, true, true},
      {0xDA, false, true, false, true},  {0xD9, true, false, true, false},  {0xCD, true, true, false, false},
      {0xBA, false, false, true, true},  {0xCE, true, true, true, true},    {0xC9, false, true, false, true},
      {0xC3, false, true, true, true},   {0xB4, true, false, true, true},
  };
  for (const BoxCase& c : cases) {
    const uint8_t* g = Glyph(c.byte);
    bool left = false, right = false;
    for (int r = 0; r < kGlyphHeight; ++r) {
      left |= (g[r] & 0x80) != 0;
      right |= (g[r] & 0x01) != 0;
    }
    EXPECT_EQ(left, c.left) << c.byte;
    EXPECT_EQ(right, c.right) << c.byte;
    EXPECT_EQ(g[0] != 0, c.top) << c.byte;
    EXPECT_EQ(g[kGlyphHeight - 1] != 0, c.bottom) << c.byte;
  }
  // The single lines are unbroken and meet in the crossing piece.
  int lineRow = -1;
  for (int r = 0; r < kGlyphHeight; ++r)
    if (Glyph(0xC4)[r] == 0xFF) lineRow = r;
  ASSERT_GE(lineRow, 0);
  EXPECT_EQ(Glyph(0xC5)[lineRow], 0xFF);
  uint8_t column = 0xFF;
  for (int r = 0; r < kGlyphHeight; ++r) column &= Glyph(0xB3)[r];
  EXPECT_NE(column, 0);
  for (int r = 0; r < kGlyphHeight; ++r) EXPECT_EQ(Glyph(0xC5)[r] & column, column) << r;
}

TEST(Font, BlockElementsFillTheirPartOfTheCell) {
  for (int r = 0; r < kGlyphHeight; ++r) {
    EXPECT_EQ(Glyph(0xDB)[r], 0xFF) << r;                   // full block
    EXPECT_EQ(Glyph(0xDC)[r], r >= 8 ? 0xFF : 0x00) << r;   // lower half
    EXPECT_EQ(Glyph(0xDF)[r], r < 8 ? 0xFF : 0x00) << r;    // upper half
    EXPECT_EQ(Glyph(0xDD)[r], 0xF0) << r;                   // left half
    EXPECT_EQ(Glyph(0xDE)[r], 0x0F) << r;                   // right half
  }
  EXPECT_LT(Ink(0xB0), Ink(0xB1));  // light, medium, dark shade
  EXPECT_LT(Ink(0xB1), Ink(0xB2));
}

}  // namespace
