/*
 * Runs drawing command strings on an emulated machine and compares the whole framebuffer, the
 * pen's position and its colour with what is expected. Expected pictures are lists of runs painted
 * onto a black frame, so a stray pixel fails just as a missing one does. A table of strings drives
 * the parameterised tests; the others cover state carried from one string to the next, missing
 * distances, clipping, single points and rejected input. Tests that draw several separate pictures
 * clear the screen in between, which also moves the pen to the centre.
 */
#include "pc/pen.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "host/screen.h"
#include "support/case_names.h"
#include "support/machine_fixture.h"

namespace {

// An inclusive rectangle of pixels of one colour (a horizontal or vertical line, or a single pixel).
struct PixelRun {
  int x0, y0, x1, y1;
  uint8_t colour;
};

using Frame = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// Compares the whole framebuffer with a black screen carrying exactly these runs (later runs win).
::testing::AssertionResult ScreenHolds(const Screen& s, const std::vector<PixelRun>& runs) {
  Frame want{};
  for (const PixelRun& r : runs) {
    // The ends of a run may be given in either order.
    for (int y = std::min(r.y0, r.y1); y <= std::max(r.y0, r.y1); ++y)
      for (int x = std::min(r.x0, r.x1); x <= std::max(r.x0, r.x1); ++x) want[y * kScreenWidth + x] = r.colour;
  }
  int wrong = 0, firstX = 0, firstY = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // The counter is reached only for a differing pixel, so it counts them all while the
      // position is kept for the first alone.
      if (s.Pixel(x, y) != want[y * kScreenWidth + x] && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first (" << firstX << ", " << firstY << ") is "
                                       << int{s.Pixel(firstX, firstY)} << ", expected "
                                       << int{want[firstY * kScreenWidth + firstX]};
}

// One command string with the pen's state before and after it. The pixels are absolute screen
// positions, and the list is empty for a string that only moves.
struct DrawCase {
  const char* name;
  std::string commands;
  int startX, startY;  // pen before
  // Differs from colourAfter wherever the string sets a colour, so that a colour command without
  // effect is noticed.
  uint8_t colourBefore;
  std::vector<PixelRun> pixels;
  int endX, endY;
  uint8_t colourAfter;
};

constexpr int kX = 200, kY = 300;  // "wherever the caller left the pen"

// Lines include both their ends. MarkerLine, for example, goes down 9, up 40 and down 31: it
// reaches from 9 below the start to 31 above it, 41 pixels, and ends where it began because 9 - 40
// + 31 = 0.
const std::vector<DrawCase>& SystemStrings() {
  static const std::vector<DrawCase> cases = {
      {"TitleFrame", "c3 bm50,16 r540 u16 l540 d16", 123, 45, 15,
       {{50, 16, 590, 16, 3}, {590, 0, 590, 16, 3}, {50, 0, 590, 0, 3}, {50, 0, 50, 16, 3}}, 50, 16, 3},
      {"MarkerLine", "c7d9u40d31", kX, kY, 2, {{kX, kY - 31, kX, kY + 9, 7}}, kX, kY, 7},
      {"ShortTick", "c2 d5 u5", kX, kY, 7, {{kX, kY, kX, kY + 5, 2}}, kX, kY, 2},
      {"LongTick", "c2 d9 u9", kX, kY, 7, {{kX, kY, kX, kY + 9, 2}}, kX, kY, 2},
      {"BarBlue", "c1u5", kX, kY, 2, {{kX, kY - 5, kX, kY, 1}}, kX, kY - 5, 1},
      {"BarGreen", "c2u5", kX, kY, 7, {{kX, kY - 5, kX, kY, 2}}, kX, kY - 5, 2},
      {"BarCyan", "c3u5", kX, kY, 2, {{kX, kY - 5, kX, kY, 3}}, kX, kY - 5, 3},
      {"BarRed", "c4u5", kX, kY, 2, {{kX, kY - 5, kX, kY, 4}}, kX, kY - 5, 4},
      {"LowChannel", "bu5", kX, kY, 4, {}, kX, kY - 5, 4},
      {"PanelFrame", "c7 bm0,410 r500 d60 l500 u60", 320, 240, 15,
       {{0, 410, 500, 410, 7}, {500, 410, 500, 470, 7}, {0, 470, 500, 470, 7}, {0, 410, 0, 470, 7}}, 0, 410, 7},
      {"MiddleLineFresh", "bm0,440 r500 bm0,470", 320, 240, 15, {{0, 440, 500, 440, 15}}, 0, 470, 15},
      {"MiddleLineAfterFrame", "bm0,440 r500 bm0,470", 320, 240, 7, {{0, 440, 500, 440, 7}}, 0, 470, 7},
  };
  return cases;
}

class SystemStringTest : public MachineTest, public ::testing::WithParamInterface<DrawCase> {};

// Exactly its pixels are set, and the pen is left where and in the colour the string ends.
TEST_P(SystemStringTest, SetsExactlyItsPixelsAndPen) {
  const DrawCase& c = GetParam();
  // The state is set directly, so the case does not depend on other commands working.
  pen.penX = static_cast<int16_t>(c.startX);
  pen.penY = static_cast<int16_t>(c.startY);
  pen.drawColour = c.colourBefore;
  pen.DrawCommands(c.commands);
  EXPECT_TRUE(ScreenHolds(screen, c.pixels));
  EXPECT_EQ(pen.penX, c.endX);
  EXPECT_EQ(pen.penY, c.endY);
  EXPECT_EQ(pen.drawColour, c.colourAfter);
}

TEST_P(SystemStringTest, UpperCaseLettersDrawTheSame) {
  const DrawCase& c = GetParam();
  std::string upper = c.commands;
  // The cast matters: toupper is undefined for a negative char other than EOF.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  pen.penX = static_cast<int16_t>(c.startX);
  pen.penY = static_cast<int16_t>(c.startY);
  pen.drawColour = c.colourBefore;
  pen.DrawCommands(upper);
  EXPECT_TRUE(ScreenHolds(screen, c.pixels));
  EXPECT_EQ(pen.penX, c.endX);
  EXPECT_EQ(pen.penY, c.endY);
}

INSTANTIATE_TEST_SUITE_P(, SystemStringTest, ::testing::ValuesIn(SystemStrings()), NameFrom<&DrawCase::name>{});

using PenTest = MachineTest;

TEST_F(PenTest, EnteringGraphicsPutsThePenInTheCentreInWhite) {
  // Moves the pen and its colour away from the expected values first, or the checks would prove
  // nothing.
  pen.DrawCommands("c4 bm3,3");
  console.EnterGraphicsMode();
  EXPECT_EQ(pen.penX, 320);
  EXPECT_EQ(pen.penY, 240);
  EXPECT_EQ(pen.drawColour, 15);
}

TEST_F(PenTest, ThePanelStringsInOrderDrawTheCommandGrid) {
  pen.DrawCommands("c7 bm0,410 r500 d60 l500 u60");
  pen.DrawCommands("bm0,440 r500 bm0,470");
  EXPECT_EQ(pen.penX, 0);
  EXPECT_EQ(pen.penY, 470);
  // A zigzag from the bottom left corner: ten steps of 50 to the right join eleven verticals at x
  // = 0, 50 and so on up to 500. The horizontal steps retrace the frame's top and bottom edges and
  // add no new pixels. The last u60 ends at (500, 410).
  pen.DrawCommands("u60r50d60r50u60r50d60r50u60r50d60r50u60r50d60r50u60r50d60r50u60");
  std::vector<PixelRun> grid = {{0, 410, 500, 410, 7}, {0, 440, 500, 440, 7}, {0, 470, 500, 470, 7}};
  for (int x = 0; x <= 500; x += 50) grid.push_back({x, 410, x, 470, 7});
  EXPECT_TRUE(ScreenHolds(screen, grid));
  EXPECT_EQ(pen.penX, 500);
  EXPECT_EQ(pen.penY, 410);
  EXPECT_EQ(pen.drawColour, 7);
}

TEST_F(PenTest, PenCarriesOverFromOneStringToTheNext) {
  pen.DrawCommands("bm10,10");
  pen.DrawCommands("r3");
  pen.DrawCommands("d2");
  EXPECT_TRUE(ScreenHolds(screen, {{10, 10, 13, 10, 15}, {13, 10, 13, 12, 15}}));
}

TEST_F(PenTest, BPrefixCoversOnlyTheNextCommand) {
  pen.DrawCommands("bm10,10 br5 r5");
  // br5 moved from 10 to 15 without drawing, and the prefix did not carry on to r5.
  EXPECT_TRUE(ScreenHolds(screen, {{15, 10, 20, 10, 15}}));
  // A colour command in between uses up the prefix: the line after it is drawn.
  console.ClearScreen();
  pen.DrawCommands("bm10,20 b c2 r4");
  EXPECT_TRUE(ScreenHolds(screen, {{10, 20, 14, 20, 2}}));
  EXPECT_EQ(pen.drawColour, 2);
}

// Movement and pixels are given separately because neither implies the other: bu moves without
// drawing, and r0 sets the pixel under the pen without moving.
struct DistanceCase {
  const char* commands;
  int dx, dy;             // pen movement
  std::vector<PixelRun> pixels;  // relative to the start (100, 100)
};

// A separator ends a command that has no number: in "r,;d" both r and d move by one. A written 0
// is not a missing distance.
TEST_F(PenTest, MissingDistancesAreOnePixel) {
  const std::vector<DistanceCase> cases = {
      {"u u5", 0, -6, {{0, -6, 0, 0, 15}}},  // 6 up, 7 pixels
      {"u", 0, -1, {{0, -1, 0, 0, 15}}},
      {"d", 0, 1, {{0, 0, 0, 1, 15}}},
      {"l", -1, 0, {{-1, 0, 0, 0, 15}}},
      {"r", 1, 0, {{0, 0, 1, 0, 15}}},
      {"rrr", 3, 0, {{0, 0, 3, 0, 15}}},
      {"r,;d", 1, 1, {{0, 0, 1, 0, 15}, {1, 0, 1, 1, 15}}},
      {"r0", 0, 0, {{0, 0, 0, 0, 15}}},
      {"r 3;d\t2\n", 3, 2, {{0, 0, 3, 0, 15}, {3, 0, 3, 2, 15}}},
      {"bu", 0, -1, {}},
  };
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(c.commands);
    // Must come before the move to (100, 100), since clearing also moves the pen.
    console.ClearScreen();
    pen.DrawCommands("bm100,100");
    pen.DrawCommands(c.commands);
    std::vector<PixelRun> want;
    for (PixelRun r : c.pixels) want.push_back({r.x0 + 100, r.y0 + 100, r.x1 + 100, r.y1 + 100, r.colour});
    EXPECT_TRUE(ScreenHolds(screen, want));
    EXPECT_EQ(pen.penX, 100 + c.dx);
    EXPECT_EQ(pen.penY, 100 + c.dy);
  }
}

TEST_F(PenTest, MoveAcceptsBlanksAroundTheComma) {
  // Without the b prefix m draws, so the second move leaves a line.
  pen.DrawCommands("bm 10 ,\t20 m 10, 25");
  EXPECT_TRUE(ScreenHolds(screen, {{10, 20, 10, 25, 15}}));
}

TEST_F(PenTest, ColourIsTakenModuloSixteen) {
  pen.DrawCommands("c18");
  EXPECT_EQ(pen.drawColour, 2);
}

// r20 runs from x = 630 to 650 though the screen ends at 639. The way back shows that the pen
// really was at 650: l100 ends at 550, where a pen held at the edge would have come to 539.
TEST_F(PenTest, LinesAreClippedButThePenMovesToTheFullEndPoint) {
  pen.DrawCommands("bm630,10 r20");
  EXPECT_EQ(pen.penX, 650);
  pen.DrawCommands("d5 l100");  // the vertical piece lies wholly off the screen
  EXPECT_EQ(pen.penX, 550);
  EXPECT_EQ(pen.penY, 15);
  pen.DrawCommands("bm5,470 d20 bm5,3 u10");
  EXPECT_EQ(pen.penY, -7);
  EXPECT_TRUE(ScreenHolds(screen, {{630, 10, 639, 10, 15}, {550, 15, 639, 15, 15}, {5, 470, 5, 479, 15},
                                   {5, 0, 5, 3, 15}}));
}

TEST_F(PenTest, ClearScreenHomesThePenButKeepsItsColour) {
  pen.DrawCommands("c4 bm7,7 r5");
  console.ClearScreen();
  pen.DrawCommands("r2");
  // The line starts at the centre, not at (12, 7) where the first string ended, and is still in
  // colour 4.
  EXPECT_TRUE(ScreenHolds(screen, {{320, 240, 322, 240, 4}}));
}

TEST_F(PenTest, PlotPointSetsOnePixelAndPlacesThePen) {
  pen.PlotPoint(40, 50, 2);
  EXPECT_TRUE(ScreenHolds(screen, {{40, 50, 40, 50, 2}}));
  EXPECT_EQ(pen.drawColour, 15);
  pen.DrawCommands("c1u5");
  // The colour given to PlotPoint held for its one pixel only. The line starts on that pixel and
  // paints over it, so all six are now colour 1.
  EXPECT_TRUE(ScreenHolds(screen, {{40, 45, 40, 50, 1}}));
  EXPECT_EQ(pen.drawColour, 1);
}

TEST_F(PenTest, PlotPointOffTheScreenOnlyMovesThePen) {
  pen.PlotPoint(-3, 700, 2);
  EXPECT_TRUE(ScreenHolds(screen, {}));
  EXPECT_EQ(pen.penX, -3);
  EXPECT_EQ(pen.penY, 700);
}

TEST_F(PenTest, InvalidStringsStopWithErrorFive) {
  // Covers missing or non-numeric arguments, a move without its comma or one of its coordinates,
  // unknown characters, minus signs and numbers above 32767. In "c3 r5 z" the error comes after
  // two valid commands.
  const char* const invalid[] = {"c",      "c x",   "cu5",  "m",     "m10",    "m10 20", "m10,",
                                 "m,20",   "mx,2",  "q",    "c3 r5 z", "u32768", "r99999", "m-5,2",
                                 "r-3",    "#",     "\x84"};
  for (const char* s : invalid) {
    SCOPED_TRACE(s);
    const std::string text = ErrorTextOf([&] { pen.DrawCommands(s); });
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("Error 5 at pgm-ctr:", 0), 0u) << text;
  }
}

TEST_F(PenTest, LargestNumberIsAccepted) {
  pen.DrawCommands("bm0,0 br32767");
  EXPECT_EQ(pen.penX, 32767);
}

// The pen is 16 bits wide: a move beyond it stops at the edge rather than wrapping round to the
// other side, where the next line would land on the screen.
TEST_F(PenTest, PenStopsAtTheEdgeOfItsRange) {
  // 30000 + 30000 does not fit in 16 bits. Wrapped round it would be -5536, and the r6000 below
  // would then end at x = 464, drawing across the visible part of row 10.
  pen.DrawCommands("bm30000,10 r30000");
  EXPECT_EQ(pen.penX, 32767);
  pen.DrawCommands("r6000");
  EXPECT_TRUE(ScreenHolds(screen, {}));
}

}  // namespace
