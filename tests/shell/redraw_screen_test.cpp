#include "shell/redraw_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_session.h"
#include "support/screen_text.h"

namespace {

class RedrawScreenTest : public ::testing::Test {
 protected:
  void Redraw() { RedrawScreen(a); }
  uint8_t Px(int x, int y) const { return pc.screen.Pixel(x, y); }

  ScreenSession session;
  Machine& pc = session.pc;
  Analyzer& a = session.analyzer;
};

TEST_F(RedrawScreenTest, TitleInItsFrame) {
  a.state.titleLine = "Logikanalysator";
  Redraw();
  // The frame's top line crosses the title cells; the glyphs read back in colour 7.
  EXPECT_EQ(ScreenText(pc.screen, 1, 10, 24, 7), "Logikanalysator");
  EXPECT_EQ(ScreenText(pc.screen, 1, 1, 5), "     ");
  // The frame: x 50..590, y 0..16 in colour 3, drawn over the title cells.
  for (int x = 50; x <= 590; ++x) {
    EXPECT_EQ(Px(x, 0), 3) << x;
    EXPECT_EQ(Px(x, 16), 3) << x;
  }
  for (int y = 0; y <= 16; ++y) {
    EXPECT_EQ(Px(50, y), 3) << y;
    EXPECT_EQ(Px(590, y), 3) << y;
  }
  EXPECT_EQ(Px(49, 16), 0);
  EXPECT_EQ(Px(591, 0), 0);
  EXPECT_EQ(Px(50, 17), 0);
}

TEST_F(RedrawScreenTest, TitleTooLongForRowOneStartsOnRowTwo) {
  a.state.markerSlot = -1;  // its line in colour 7 would cross row 2
  a.state.titleLine = std::string(72, 'x');
  Redraw();
  EXPECT_EQ(ScreenText(pc.screen, 2, 1, 72, 7), a.state.titleLine);
  EXPECT_EQ(ScreenText(pc.screen, 1, 1, 80, 7), std::string(80, ' '));
  a.state.titleLine = std::string(71, 'y');
  Redraw();
  // Column 74 holds the frame's right edge (x 590) over its glyph.
  EXPECT_EQ(ScreenText(pc.screen, 1, 10, 73, 7), std::string(64, 'y'));
  EXPECT_EQ(ScreenText(pc.screen, 1, 75, 80, 7), std::string(6, 'y'));
  EXPECT_EQ(ScreenText(pc.screen, 2, 1, 80, 7), std::string(80, ' '));
}

TEST_F(RedrawScreenTest, LabelsStandInTheirCellsInLightRed) {
  Redraw();
  // Grid lines cross blank cells only, so the glyphs of colour 12 read back whole.
  EXPECT_EQ(ScreenText(pc.screen, 27, 1, 62, 12),
            " TRIGG START  LOAD  SAVE    UP   DOWN  ZEIT  EICH. RAST+ RAST-");
  EXPECT_EQ(ScreenText(pc.screen, 29, 1, 13, 12), "  DIR   QUIT ");
  EXPECT_EQ(ScreenText(pc.screen, 27, 64, 80, kAnyInk), std::string(17, ' '));
  EXPECT_EQ(ScreenText(pc.screen, 29, 14, 62, 12), std::string(49, ' '));
  EXPECT_EQ(CellInk(pc.screen, 27, 3), 12);   // the T of TRIGG
  EXPECT_EQ(CellInk(pc.screen, 29, 10), 12);  // the Q of QUIT
  // A letter cell that no grid line crosses holds nothing but the glyph.
  EXPECT_EQ(ScreenText(pc.screen, 27, 8, 12, kAnyInk), "START");
}

TEST_F(RedrawScreenTest, PanelGridAtItsPixels) {
  Redraw();
  for (int y = 410; y <= 470; ++y) {
    for (int x = 0; x <= 500; x += 50) EXPECT_EQ(Px(x, y), 7) << x << "," << y;
    EXPECT_EQ(Px(25, y) == 7, y == 410 || y == 440 || y == 470) << y;
    EXPECT_EQ(Px(501, y), 0) << y;
  }
  for (int x = 0; x <= 500; ++x) {
    EXPECT_EQ(Px(x, 410), 7) << x;
    EXPECT_EQ(Px(x, 440), 7) << x;
    EXPECT_EQ(Px(x, 470), 7) << x;
    EXPECT_EQ(Px(x, 409) == 7, false) << x;
    EXPECT_EQ(Px(x, 471), 0) << x;
  }
  EXPECT_EQ(pc.pen.penX, 500);
  EXPECT_EQ(pc.pen.penY, 410);
  EXPECT_EQ(pc.pen.drawColour, 7);
}

TEST_F(RedrawScreenTest, ClearsTheOldScreenDrawsTracesAndLeavesTheLoopItsSetting) {
  pc.screen.Fill(5);
  session.PokeImage(16, 0xF0);
  a.state.commandLabel = " START";
  Redraw();
  EXPECT_EQ(Px(639, 479), 0);
  EXPECT_EQ(Px(620, 440), 0);
  EXPECT_EQ(Px(1, 50), 2);        // a baseline
  EXPECT_EQ(Px(16, 50 - 31), 7);  // the marker line
  EXPECT_EQ(Px(16, 50 - 18), 4);  // bit 7 of the first sample
  EXPECT_TRUE(a.state.commandLabel.empty());
  EXPECT_TRUE(pc.mouse.PointerShown());
  EXPECT_EQ(pc.console.textColour, 12);
}

}  // namespace
