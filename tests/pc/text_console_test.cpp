/*
 * Prints on a console of 30 rows by 80 columns and compares the screen's pixels with the font,
 * cell by cell. Most tests place the cursor, print, then check the cells, the cursor and whether a
 * line move is still owed. Rows 1 to 29 scroll while row 30 stays, so many tests first paint each
 * row in a colour and read from the colours how far the rows have moved. The console, pen and
 * screen come from the fixture and are shared within a test, so later steps build on earlier ones.
 */
#include "pc/text_console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pc/font.h"
#include "host/screen.h"
#include "support/machine_fixture.h"

namespace {

// True when the cell shows exactly byte ch in colour fg on colour 0: ink pixels fg, the rest 0.
::testing::AssertionResult CellShows(const Screen& s, int row, int column, uint8_t ch, uint8_t fg) {
  for (int r = 0; r < kGlyphHeight; ++r) {
    for (int c = 0; c < kGlyphWidth; ++c) {
      // Rows and columns count from 1: cell 3,5 has its top left pixel at x 32, y 32.
      const int x = (column - 1) * 8 + c, y = (row - 1) * 16 + r;
      // Bit 0x80 is the leftmost pixel of a glyph row.
      const uint8_t want = (kCp437Font[ch][r] & (0x80 >> c)) ? fg : 0;
      if (s.Pixel(x, y) != want)
        return ::testing::AssertionFailure() << "cell " << row << "," << column << " pixel (" << x << ", " << y
                                             << ") is " << int{s.Pixel(x, y)} << ", expected " << int{want}
                                             << " for byte " << int{ch};
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TextAt(const Screen& s, int row, int column, std::string_view text, uint8_t fg) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The column isn't wrapped, so the expected text must end by column 80.
    auto r = CellShows(s, row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]), fg);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

// With ink and ground both 0, this holds just when every pixel of the cell is 0, whatever the
// glyph looks like.
bool CellBlank(const Screen& s, int row, int column) { return CellShows(s, row, column, ' ', 0); }

// Fills every pixel of a text row with one colour (stands for graphics in those cells).
void PaintRow(Screen& s, int row, uint8_t colour) {
  for (int y = (row - 1) * 16; y < row * 16; ++y)
    for (int x = 0; x < kScreenWidth; ++x) s.SetPixel(x, y, colour);
}

bool RowIsAll(const Screen& s, int row, uint8_t colour) {
  for (int y = (row - 1) * 16; y < row * 16; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (s.Pixel(x, y) != colour) return false;
  return true;
}

class ConsoleTest : public MachineTest {
 protected:
  void ExpectCursor(int row, int column, bool pending) {
    EXPECT_EQ(console.cursorRow, row);
    EXPECT_EQ(console.cursorColumn, column);
    EXPECT_EQ(console.wrapPending, pending);
  }
  // Marks every text row 1..30 with its own colour so that scrolling shows which row went where.
  void PaintRowsByNumber() {
    // The colours run from 1 to 15, never 0, so a painted row can't pass for a blank one. They
    // repeat every 15 rows: rows 1 and 16 both get 2. Neighbouring rows always differ, which is
    // what shows a scroll by one or two.
    for (int row = 1; row <= 30; ++row) PaintRow(screen, row, static_cast<uint8_t>(row % 15 + 1));
  }
};

TEST_F(ConsoleTest, TextIsPaintedOpaqueInTheTextColour) {
  PaintRow(screen, 3, 9);
  console.SetColours(12);
  console.Locate(3, 5);
  console.PrintText("Abc");
  EXPECT_TRUE(TextAt(screen, 3, 5, "Abc", 12));
  // 0xDB is the full block, so this asks for a cell filled with colour 9.
  EXPECT_TRUE(CellShows(screen, 3, 4, 0xDB, 9));  // neighbours keep their graphics
  EXPECT_TRUE(CellShows(screen, 3, 8, 0xDB, 9));
  ExpectCursor(3, 8, false);
}

struct FitCase {
  int row, column, length;
  int startRow, startColumn;  // where the text's first character lands
  int endRow, endColumn;      // cursor afterwards
};

TEST_F(ConsoleTest, TextThatDoesNotFitStartsOnAFreshLine) {
  // A text of at most 80 characters stays where it is if column + length - 1 is 80 or less: 10 +
  // 71 - 1 = 80 stays on row 1, while length 72 gives 81 and starts on row 2. Filling column 80
  // above row 29 moves the cursor on at once.
  const FitCase cases[] = {
      {5, 74, 7, 5, 74, 6, 1},   // ends exactly in column 80
      {5, 75, 7, 6, 1, 6, 8},    // 75 + 7 - 1 = 81
      {1, 10, 71, 1, 10, 2, 1},
      {1, 10, 72, 2, 1, 2, 73},
      {5, 80, 1, 5, 80, 6, 1},
      {5, 1, 80, 5, 1, 6, 1},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " length " << c.length);
    // Without this, letters left by the case before could satisfy or spoil the checks.
    console.ClearScreen();
    console.Locate(c.row, c.column);
    std::string text;
    for (int i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
    console.PrintText(text);
    EXPECT_TRUE(CellShows(screen, c.startRow, c.startColumn, 'A', 15));
    EXPECT_EQ(console.cursorRow, c.endRow);
    EXPECT_EQ(console.cursorColumn, c.endColumn);
    if (c.startRow != c.row) {
      // A text that moved down as a whole leaves nothing at the old cursor position.
      EXPECT_TRUE(CellBlank(screen, c.row, c.column));
    }
  }
}

TEST_F(ConsoleTest, TextLongerThanALineStartsAtTheCursorAndWraps) {
  console.Locate(4, 70);
  // With 85 characters the fit test doesn't apply. Columns 70 to 80 take 11 of them, and the other
  // 74 go to row 5, so the last one lands in column 74.
  std::string text(85, 'x');
  text[0] = 'F';
  text[84] = 'L';
  console.PrintText(text);
  EXPECT_TRUE(CellShows(screen, 4, 70, 'F', 15));
  EXPECT_TRUE(CellShows(screen, 5, 1, 'x', 15));
  EXPECT_TRUE(CellShows(screen, 5, 74, 'L', 15));
  ExpectCursor(5, 75, false);
}

TEST_F(ConsoleTest, TextThatDoesNotFitOnRow29ScrollsGraphicsButNotRow30) {
  PaintRowsByNumber();
  console.Locate(29, 78);
  // 78 + 5 - 1 = 82, so the text needs a fresh line, and below row 29 that means a scroll.
  console.PrintText("Hallo");
  // After one scroll, row r shows the colour of row r + 1.
  for (int row = 1; row <= 27; ++row) EXPECT_TRUE(RowIsAll(screen, row, static_cast<uint8_t>((row + 1) % 15 + 1))) << row;
  // Row 28 holds what row 29 was, with the cells that were blank-free (no text printed there yet).
  EXPECT_TRUE(RowIsAll(screen, 28, 29 % 15 + 1));
  EXPECT_TRUE(TextAt(screen, 29, 1, "Hallo", 15));
  // The scroll brings in a blank row 29, so the old graphics are gone right of the text.
  EXPECT_TRUE(CellBlank(screen, 29, 6));
  EXPECT_TRUE(RowIsAll(screen, 30, 30 % 15 + 1));
  ExpectCursor(29, 6, false);
}

TEST_F(ConsoleTest, LastCharacterInColumn80OfRow29OwesTheLineMove) {
  PaintRowsByNumber();
  console.Locate(29, 76);
  // 76 + 5 - 1 = 80 fits. Moving on from here would scroll, so the cursor stays in column 80 with
  // the move marked as pending.
  console.PrintText("abcde");
  ExpectCursor(29, 80, true);
  EXPECT_TRUE(RowIsAll(screen, 1, 1 % 15 + 1));  // nothing scrolled yet
  EXPECT_TRUE(TextAt(screen, 29, 76, "abcde", 15));

  // The next character performs the owed move first.
  console.PrintText("Z");
  EXPECT_TRUE(RowIsAll(screen, 1, 2 % 15 + 1));
  // The scroll carries the printed text up along with the graphics.
  EXPECT_TRUE(TextAt(screen, 28, 76, "abcde", 15));
  EXPECT_TRUE(CellShows(screen, 29, 1, 'Z', 15));
  EXPECT_TRUE(CellBlank(screen, 29, 2));
  EXPECT_TRUE(RowIsAll(screen, 30, 30 % 15 + 1));
  ExpectCursor(29, 2, false);
}

TEST_F(ConsoleTest, LocateCancelsTheOwedLineMove) {
  PaintRowsByNumber();
  console.Locate(29, 80);
  console.PrintText("q");
  ExpectCursor(29, 80, true);
  // If the move were still owed after this, the next character would scroll the screen and land on
  // a fresh line.
  console.Locate(29, 1);
  ExpectCursor(29, 1, false);
  console.PrintText("w");
  EXPECT_TRUE(RowIsAll(screen, 1, 1 % 15 + 1));  // no scroll at all
  EXPECT_TRUE(CellShows(screen, 29, 1, 'w', 15));
  EXPECT_TRUE(CellShows(screen, 29, 80, 'q', 15));
}

TEST_F(ConsoleTest, Row30EndsWithAnOwedMoveThatScrollsTheRegionAboveIt) {
  PaintRowsByNumber();
  console.Locate(30, 79);
  console.PrintText("yz");
  ExpectCursor(30, 80, true);
  // From row 30 the owed move goes up to row 29, not down: rows 1 to 29 scroll, and the character
  // starts the blank row 29.
  console.PrintText("!");
  EXPECT_TRUE(TextAt(screen, 30, 79, "yz", 15));  // row 30 never scrolls
  EXPECT_TRUE(CellShows(screen, 29, 1, '!', 15));
  EXPECT_TRUE(RowIsAll(screen, 28, 29 % 15 + 1));
  ExpectCursor(29, 2, false);
}

TEST_F(ConsoleTest, WrappingInsideATextOnRow30ContinuesOnRow29) {
  console.Locate(30, 80);
  // 82 characters: the first fills column 80 of row 30, the next 80 fill row 29, and the E forces
  // one more scroll, which lifts the full line to row 28.
  console.PrintText(std::string(81, 'k') + "E");  // longer than a line: no fit test
  EXPECT_TRUE(CellShows(screen, 30, 80, 'k', 15));
  EXPECT_TRUE(CellBlank(screen, 30, 79));
  EXPECT_TRUE(TextAt(screen, 28, 1, std::string(80, 'k'), 15));  // went to row 29, then scrolled up
  EXPECT_TRUE(CellShows(screen, 29, 1, 'E', 15));
  EXPECT_TRUE(CellBlank(screen, 29, 2));
  ExpectCursor(29, 2, false);
}

TEST_F(ConsoleTest, NewLineMovesDownAndScrollsOnlyAtTheBottom) {
  console.Locate(7, 33);
  console.NewLine();
  ExpectCursor(8, 1, false);

  PaintRowsByNumber();
  console.Locate(29, 5);
  console.NewLine();
  ExpectCursor(29, 1, false);
  EXPECT_TRUE(RowIsAll(screen, 1, 2 % 15 + 1));  // once
  EXPECT_TRUE(RowIsAll(screen, 29, 0));
  EXPECT_TRUE(RowIsAll(screen, 30, 30 % 15 + 1));

  // A new line from row 30 also ends on row 29 and scrolls. It is the second scroll since the
  // painting, so row 1 now shows the colour of row 3.
  console.Locate(30, 3);
  console.NewLine();
  ExpectCursor(29, 1, false);
  EXPECT_TRUE(RowIsAll(screen, 1, 3 % 15 + 1));
  EXPECT_TRUE(RowIsAll(screen, 30, 30 % 15 + 1));
}

TEST_F(ConsoleTest, NewLineWhileAMoveIsOwedScrollsTwice) {
  PaintRowsByNumber();
  console.Locate(29, 80);
  console.PrintText("e");
  // The owed move scrolls first, then the new line itself does. The e goes from row 29 to row 27
  // and leaves two blank rows below it.
  console.NewLine();
  ExpectCursor(29, 1, false);
  EXPECT_TRUE(RowIsAll(screen, 1, 3 % 15 + 1));
  EXPECT_TRUE(CellShows(screen, 27, 80, 'e', 15));
  EXPECT_TRUE(RowIsAll(screen, 28, 0));
  EXPECT_TRUE(RowIsAll(screen, 29, 0));
}

TEST_F(ConsoleTest, PrintingBlanksErasesGraphics) {
  PaintRow(screen, 29, 2);
  console.Locate(29, 64);
  // 64 + 17 - 1 = 80, so the blanks just fit on row 29 and nothing scrolls.
  console.PrintText(TextConsole::Blanks(17));
  for (int column = 64; column <= 80; ++column) EXPECT_TRUE(CellBlank(screen, 29, column)) << column;
  EXPECT_TRUE(CellShows(screen, 29, 63, 0xDB, 2));
}

TEST_F(ConsoleTest, ControlBytesAreGlyphsOneCellEach) {
  std::string text;
  // Byte 0 is part of the text too: a std::string carries its length and doesn't end there.
  for (int b = 0; b < 32; ++b) text += static_cast<char>(b);
  console.Locate(2, 1);
  console.PrintText(text);
  for (int b = 0; b < 32; ++b) EXPECT_TRUE(CellShows(screen, 2, b + 1, static_cast<uint8_t>(b), 15)) << b;
  ExpectCursor(2, 33, false);
  EXPECT_TRUE(CellBlank(screen, 3, 1));  // byte 10 and 13 did not end the line
}

TEST_F(ConsoleTest, EmptyTextChangesNothing) {
  console.Locate(29, 80);
  console.PrintText("x");
  // An empty text must not carry out the owed move either, so the cursor stays pending.
  console.PrintText("");
  ExpectCursor(29, 80, true);
}

struct NumberCase {
  int64_t value;
  const char* text;
};

TEST(NumberText, SignPositionThenDigits) {
  // Zero and positive values get a blank where the minus would stand. The smallest int64_t has no
  // positive counterpart, so its digits can't come from plain negation in that type.
  const NumberCase cases[] = {
      {0, " 0"},
      {-5, "-5"},
      {65000, " 65000"},
      {-32768, "-32768"},
      {2147483647, " 2147483647"},
      {-4294967295LL, "-4294967295"},  // a difference of two 32-bit values
      {4294967295LL, " 4294967295"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(TextConsole::NumberText(c.value), c.text) << c.value;
}

TEST(Blanks, IsThatManySpaces) {
  EXPECT_EQ(TextConsole::Blanks(0), "");
  EXPECT_EQ(TextConsole::Blanks(3), "   ");
  // rfind with start 0 can match at the front alone, so comparing with 0 tests for a prefix.
  EXPECT_EQ(ErrorTextOf([] { TextConsole::Blanks(-1); }).rfind("Error 5", 0), 0u);
}

TEST_F(ConsoleTest, PrintNumberIsOneTextWithATrailingBlank) {
  console.Locate(4, 1);
  console.PrintNumber(0);
  console.PrintNumber(-5);
  // " 0 " and "-5 " follow each other directly, six cells in all, which leaves the cursor in
  // column 7.
  EXPECT_TRUE(TextAt(screen, 4, 1, " 0 -5 ", 15));
  ExpectCursor(4, 7, false);

  // " 12345 " is seven characters: the trailing blank counts in the fit test.
  console.Locate(6, 74);
  console.PrintNumber(12345);
  EXPECT_TRUE(TextAt(screen, 6, 74, " 12345 ", 15));
  ExpectCursor(7, 1, false);
  // One column further right, 75 + 7 - 1 = 81, and the whole number moves to row 9, its sign
  // position included.
  console.Locate(8, 75);
  console.PrintNumber(12345);
  EXPECT_TRUE(CellBlank(screen, 8, 75));
  EXPECT_TRUE(TextAt(screen, 9, 1, " 12345 ", 15));
}

TEST_F(ConsoleTest, LocateOutsideTheGridIsErrorFive) {
  // The first four pairs each miss the grid by one, on one side.
  const std::pair<int, int> bad[] = {{0, 1}, {31, 1}, {1, 0}, {1, 81}, {-1, -1}};
  for (const auto& cell : bad) {
    // Named copies, not a structured binding: clang before 16 cannot capture those in a lambda.
    const int row = cell.first, column = cell.second;
    EXPECT_EQ(ErrorTextOf([&] { console.Locate(row, column); }).rfind("Error 5 at pgm-ctr:", 0), 0u)
        << row << "," << column;
  }
  // The last cell of the grid is still valid, and going there owes no line move.
  console.Locate(30, 80);
  ExpectCursor(30, 80, false);
}

TEST_F(ConsoleTest, SetColoursKeepsTheDrawColourAndSetsBackgroundEntry) {
  // 28 is 16 + 12, and the text colour keeps the 12.
  console.SetColours(28);
  EXPECT_EQ(console.textColour, 12);
  EXPECT_EQ(pen.drawColour, 15);
  // The pen's colour and the text colour are separate: setting one leaves the other alone.
  pen.DrawCommands("c3");
  EXPECT_EQ(console.textColour, 12);

  console.SetColours(7, 0x41);  // 0x41 AND 0x3F = 1: blue
  EXPECT_EQ(console.textColour, 7);
  EXPECT_EQ(screen.PaletteEntry(0), Screen::EgaColour(1));
  EXPECT_EQ(pen.drawColour, 3);
  // The background is palette entry 0, so the other entries keep their standard colours.
  console.SetColours(7, 0);
  EXPECT_EQ(screen.PaletteEntry(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(screen.PaletteEntry(6), (Rgb{0xAA, 0x55, 0x00}));  // brown, EGA 0x14
  EXPECT_EQ(screen.PaletteEntry(15), (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST_F(ConsoleTest, EnterGraphicsModeAndClearScreenResetTheirParts) {
  console.SetColours(12, 1);
  // Moves the pen off the centre and changes its colour, so that the checks below can tell what
  // ClearScreen resets (the position) from what it keeps (the colours).
  pen.DrawCommands("c4 bm1,1 r9");
  console.Locate(29, 80);
  // Leaves a line move owed, which ClearScreen has to drop as well.
  console.PrintText("x");
  console.ClearScreen();
  ExpectCursor(1, 1, false);
  EXPECT_TRUE(RowIsAll(screen, 1, 0));
  EXPECT_TRUE(RowIsAll(screen, 29, 0));
  EXPECT_EQ(console.textColour, 12);
  EXPECT_EQ(pen.drawColour, 4);
  EXPECT_EQ(pen.penX, 320);
  EXPECT_EQ(pen.penY, 240);

  console.Locate(5, 5);
  console.PrintText("x");
  // Unlike ClearScreen, this also puts the text and draw colours back to 15 and the background to
  // black.
  console.EnterGraphicsMode();
  ExpectCursor(1, 1, false);
  EXPECT_TRUE(RowIsAll(screen, 5, 0));
  EXPECT_EQ(console.textColour, 15);
  EXPECT_EQ(pen.drawColour, 15);
  EXPECT_EQ(screen.PaletteEntry(0), (Rgb{0, 0, 0}));
}

TEST_F(ConsoleTest, InvertCellTurnsEveryIndexIntoItsComplement) {
  console.SetColours(12);
  console.Locate(3, 3);
  console.PrintText("M");
  // The top left pixel of cell 3,3 gets a third colour, to show that inverting works on each
  // pixel's index: 12 becomes 3, 0 becomes 15 and 6 becomes 9.
  screen.SetPixel(16, 32, 6);
  console.InvertCell(3, 3);
  for (int y = 32; y < 48; ++y)
    for (int x = 16; x < 24; ++x) {
      const int r = y - 32, c = x - 16;
      const uint8_t before = (x == 16 && y == 32) ? 6 : ((kCp437Font[static_cast<unsigned char>('M')][r] & (0x80 >> c)) ? 12 : 0);
      EXPECT_EQ(screen.Pixel(x, y), 15 - before) << x << "," << y;
    }
  EXPECT_EQ(screen.Pixel(24, 32), 0);  // the neighbour cell is untouched
  // Inverting twice restores the cell, because 15 - (15 - n) is n. The extra pixel is then cleared
  // so that the plain glyph can be compared.
  console.InvertCell(3, 3);
  screen.SetPixel(16, 32, 0);
  EXPECT_TRUE(CellShows(screen, 3, 3, 'M', 12));
}

TEST_F(ConsoleTest, ChangedRowsAreReportedToTheHost) {
  int y0, y1;
  // Taking the range also empties it. This call discards what the setup changed, so the next one
  // finds nothing.
  screen.TakeChangedRows(y0, y1);
  EXPECT_FALSE(screen.TakeChangedRows(y0, y1));
  console.Locate(10, 3);
  console.PrintText("a");
  ASSERT_TRUE(screen.TakeChangedRows(y0, y1));
  // Row 10 covers y 144 to 159, and both ends count as changed.
  EXPECT_EQ(y0, 144);
  EXPECT_EQ(y1, 159);
  pen.DrawCommands("bm5,7 d3");
  ASSERT_TRUE(screen.TakeChangedRows(y0, y1));
  // The line runs from y 7 to 10; the reported range may be larger but must not miss any of it.
  EXPECT_LE(y0, 7);
  EXPECT_GE(y1, 10);
}

}  // namespace
