#include "dos/line_input.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pc/keyboard.h"
#include "support/case_names.h"
#include "support/machine_fixture.h"
#include "support/screen_text.h"

namespace {

// --- TakeTextField ----------------------------------------------------------------------------

struct FieldCase {
  const char* name;
  const char* line;
  const char* field;
  const char* second;  // the field after it
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class TakeTextFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TakeTextFieldTest, TakesTheFirstFieldAndMovesPastIt) {
  const FieldCase c = GetParam();
  size_t pos = 0;
  EXPECT_EQ(TakeTextField(c.line, pos), c.field);
  EXPECT_EQ(TakeTextField(c.line, pos), c.second);
}

INSTANTIATE_TEST_SUITE_P(
    , TakeTextFieldTest,
    ::testing::Values(FieldCase{"EmptyLine", "", "", ""}, FieldCase{"OnlyBlanks", "    ", "", ""},
                      FieldCase{"OnlyWhiteSpace", " \t\n ", "", ""},
                      FieldCase{"LeadingBlanksGo", "  abc  ", "abc  ", ""},  // trailing ones stay
                      FieldCase{"TwoFields", "eins,zwei", "eins", "zwei"},
                      FieldCase{"ThreeFields", "eins, zwei,drei", "eins", "zwei"},
                      FieldCase{"EmptyFirstField", ",x", "", "x"},
                      FieldCase{"QuotedComma", "\"eins, zwei\"", "eins, zwei", ""},
                      // blanks and comma after the quote
                      FieldCase{"QuotedWithBlanks", "  \" a,b \"  , c", " a,b ", "c"},
                      FieldCase{"QuoteNotClosed", "\"offen, bis zum Ende", "offen, bis zum Ende", ""},
                      FieldCase{"QuoteInside", "ab\"cd\",e", "ab\"cd\"", "e"},  // an ordinary character
                      // text right after the quote is not in it
                      FieldCase{"TextAfterQuote", "\"ab\"cd,e", "ab", "cd"},
                      FieldCase{"EmptyQuotes", "\"\"", "", ""},
                      FieldCase{"InnerTabStays", "\tx\ty", "x\ty", ""}),
    NameFrom<&FieldCase::name>{});

// --- ReadInputLine ------------------------------------------------------------------------------

constexpr uint64_t kMs = HeadlessHost::kMs;
constexpr Key kLeft{0, ScanCode::kLeft};
constexpr Key kUp{0, ScanCode::kUp};

class ReadInputLineTest : public MachineTest {
 protected:
  // Every pixel of the cell in colour `colour`?
  bool CellIs(int row, int column, uint8_t colour) const {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (screen.Pixel((column - 1) * 8 + x, (row - 1) * 16 + y) != colour) return false;
    return true;
  }
  LineInput input{pc.console, pc.keyboard};
};

TEST_F(ReadInputLineTest, ShowsPromptAndTypedTextAndEndsTheLine) {
  console.Locate(15, 6);
  host.TypeAt(0, "test\r");
  input.ReadInputLine("Dateiname (1..8):  ");
  EXPECT_EQ(input.Line(), "test");
  EXPECT_EQ(ScreenText(screen, 15, 6, 30), "Dateiname (1..8):  ? test");
  EXPECT_EQ(ScreenText(screen, 15, 27, 27), "t");  // typing starts at column 27
  EXPECT_TRUE(CellIs(15, 31, 0));                   // the block cursor is gone
  EXPECT_EQ(console.cursorRow, 16);
  EXPECT_EQ(console.cursorColumn, 1);
  EXPECT_EQ(input.TakeTextField(), "test");
}

TEST_F(ReadInputLineTest, BlockCursorInvertsTheCellAtTheInputPosition) {
  console.Locate(15, 6);
  bool invertedWhileTyping = false, restoredCellUnderText = false;
  host.TypeAt(0, "ab");
  host.At(1 * kMs, [&] {
    invertedWhileTyping = CellIs(15, 24, 15);   // blank cell after "Hinweistext:  ? ab"
    restoredCellUnderText = CellIs(15, 23, 0) == false && CellIs(15, 25, 0);
  });
  host.TypeAt(2 * kMs, "\r");
  input.ReadInputLine("Hinweistext:  ");
  EXPECT_TRUE(invertedWhileTyping);
  EXPECT_TRUE(restoredCellUnderText);
  EXPECT_TRUE(CellIs(15, 24, 0));
  EXPECT_EQ(input.Line(), "ab");
}

TEST_F(ReadInputLineTest, BackspaceAndLeftGoBackAcrossTheRowBoundary) {
  // "P? " fills columns 70..72; ten characters run to column 80 and on to row 2, column 2.
  console.Locate(1, 70);
  host.TypeAt(0, "0123456789\b");
  host.KeyAt(1 * kMs, kLeft);
  host.TypeAt(2 * kMs, "\bZ\r");
  input.ReadInputLine("P");
  EXPECT_EQ(input.Line(), "0123456Z");
  EXPECT_EQ(ScreenText(screen, 1, 70, 80), "P? 0123456Z");
  EXPECT_EQ(ScreenText(screen, 2, 1, 3), "   ");
  // The input position went on to row 2 after column 80; the line end moves to row 3.
  EXPECT_EQ(console.cursorRow, 3);
}

TEST_F(ReadInputLineTest, EscapeErasesEverythingAndEmptyLineIgnoresErasing) {
  console.Locate(15, 6);
  host.TypeAt(0, "\b\x1b");  // nothing to erase yet
  host.KeyAt(1 * kMs, kUp);  // no character code: adds nothing
  host.TypeAt(2 * kMs, "hallo welt\x1bx\r");
  input.ReadInputLine("Hinweistext:  ");
  EXPECT_EQ(input.Line(), "x");
  EXPECT_EQ(ScreenText(screen, 15, 6, 40), "Hinweistext:  ? x" + std::string(18, ' '));
}

TEST_F(ReadInputLineTest, TheTwoHundredFiftySixthCharacterIsNeitherTakenNorShown) {
  console.Locate(15, 6);
  // Typing starts at row 15, column 22: 59 + 80 + 80 + 36 characters end at row 18, column 36.
  host.TypeAt(0, std::string(255, 'a') + "X\r");
  input.ReadInputLine("Hinweistext:  ");
  EXPECT_EQ(input.Line(), std::string(255, 'a'));
  EXPECT_EQ(ScreenText(screen, 18, 1, 37), std::string(36, 'a') + " ");

  // Backspace still works at the limit, and the freed place takes a character again.
  console.Locate(15, 6);
  host.TypeAt(host.NowNs(), std::string(255, 'a') + "X\bQR\r");
  input.ReadInputLine("Hinweistext:  ");
  EXPECT_EQ(input.Line(), std::string(254, 'a') + "Q");
  EXPECT_EQ(ScreenText(screen, 18, 35, 37), "aQ ");
}

TEST_F(ReadInputLineTest, LineOnTheBottomRowScrollsAndStillErasesBackwards) {
  console.Locate(29, 75);
  host.TypeAt(0, "abcdefg\b\b\bZ\r");  // "P? " in 75..77, a b c in 78..80, then the next row
  input.ReadInputLine("P");
  EXPECT_EQ(input.Line(), "abcdZ");
  // Passing column 80 of row 29 scrolled once, the line end once more.
  EXPECT_EQ(ScreenText(screen, 27, 75, 80), "P? abc");
  EXPECT_EQ(ScreenText(screen, 28, 1, 4), "dZ  ");
  EXPECT_EQ(ScreenText(screen, 29, 1, 4), "    ");
  EXPECT_EQ(console.cursorRow, 29);
}

}  // namespace
