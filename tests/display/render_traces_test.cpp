#include "display/render_traces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_names.h"
#include "support/screen_session.h"

namespace {
constexpr int kBaseline0 = 50;

class RenderTracesTest : public ::testing::Test {
 protected:
  void Render() {
    pc.screen.Fill(0);
    RenderTraces(a);
  }
  // Baseline y and x of a trace position.
  static int BaselineOf(int p) { return 50 * (p / 640 + 1); }
  static int XOf(int p) { return p % 640; }
  // Columns drawn, counted by the baseline pixel, which every drawn column sets (in 1, 2 or 7).
  // Also checks that the drawn columns form an unbroken run from position 0.
  int DrawnColumns() {
    int drawn = 0;
    for (int p = 0; p < 5120; ++p) {
      const bool set = pc.screen.Pixel(XOf(p), BaselineOf(p)) != 0;
      if (set && drawn != p) ADD_FAILURE() << "column " << p << " drawn after a gap at " << drawn;
      if (set) ++drawn;
    }
    return drawn;
  }
  int CountPixels(uint8_t colour) {
    int n = 0;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) n += pc.screen.Pixel(x, y) == colour;
    return n;
  }

  ScreenSession session;
  Machine& pc = session.pc;
  Analyzer& a = session.analyzer;
};

// --- one column against the pixel table ----------------------------------------------------------

enum class Tick { kNone, kShort, kLong };

// The colour each row of a column must have, from y - 31 to y + 9, once the column is drawn.
uint8_t ExpectedColour(int dy, uint8_t v, bool marker, Tick tick) {
  const uint8_t m = marker ? 7 : 0;
  const bool b4 = v & 16, b5 = v & 32, b6 = v & 64, b7 = v & 128;
  if (dy <= -21) return m;
  if (dy <= -16) return b7 ? 4 : m;
  if (dy == -15) return b7 ? 4 : b6 ? 3 : m;
  if (dy <= -11) return b6 ? 3 : m;
  if (dy == -10) return b6 ? 3 : b5 ? 2 : m;
  if (dy <= -6) return b5 ? 2 : m;
  if (dy == -5) return b5 ? 2 : b4 ? 1 : m;
  if (dy <= -1) return b4 ? 1 : m;
  if (dy == 0) return b4 ? 1 : tick != Tick::kNone ? 2 : marker ? 7 : 2;
  if (dy <= 5) return tick != Tick::kNone ? 2 : m;
  return tick == Tick::kLong ? 2 : m;
}

class ColumnTableTest : public RenderTracesTest,
                        public ::testing::WithParamInterface<std::tuple<int, bool, Tick>> {};

TEST_P(ColumnTableTest, ColumnPixelsFollowTheTable) {
  const auto [value, marker, tick] = GetParam();
  // Positions in band 0 with no tick, a short tick only, and a long tick.
  const int p = tick == Tick::kNone ? 7 : tick == Tick::kShort ? 30 : 200;
  const uint8_t v = static_cast<uint8_t>(value);
  session.PokeImage(static_cast<uint32_t>(p), v);
  a.state.markerSlot = marker ? p : 5000;  // 5000: far from band 0
  Render();
  const int x = XOf(p), y = BaselineOf(p);
  ASSERT_EQ(y, kBaseline0);
  for (int dy = -40; dy <= 15; ++dy) {
    const uint8_t want = dy < -31 || dy > 9 ? 0 : ExpectedColour(dy, v, marker, tick);
    EXPECT_EQ(pc.screen.Pixel(x, y + dy), want) << "row y" << (dy >= 0 ? "+" : "") << dy;
  }
}

// "Byte6FMarkedLongTick": the byte, the marker on the column or not, the tick under it.
std::string ColumnCaseName(const ::testing::TestParamInfo<ColumnTableTest::ParamType>& info) {
  const auto& [value, marker, tick] = info.param;
  char byte[16];
  std::snprintf(byte, sizeof byte, "Byte%02X", static_cast<unsigned>(value));
  return std::string(byte) + (marker ? "Marked" : "") +
         (tick == Tick::kShort ? "ShortTick" : tick == Tick::kLong ? "LongTick" : "");
}

INSTANTIATE_TEST_SUITE_P(
    , ColumnTableTest,
    ::testing::Combine(::testing::Values(0xF0, 0x0F, 0x00, 0x10, 0x20, 0x40, 0x80, 0x30, 0x50, 0xA0,
                                         0xC0, 0x90, 0x6F),
                       ::testing::Bool(),
                       ::testing::Values(Tick::kNone, Tick::kShort, Tick::kLong)),
    ColumnCaseName);

TEST_F(RenderTracesTest, ByteF0IsOneUnbrokenBarOverABlueBaseline) {
  session.PokeImage(5, 0xF0);
  Render();
  for (int dy = -20; dy <= 0; ++dy) {
    const uint8_t want = dy <= -15 ? 4 : dy <= -10 ? 3 : dy <= -5 ? 2 : 1;
    EXPECT_EQ(pc.screen.Pixel(5, 50 + dy), want) << dy;
  }
  EXPECT_EQ(pc.screen.Pixel(5, 50 - 21), 0);
}

// --- ticks follow the trace position ------------------------------------------------------------

TEST_F(RenderTracesTest, LongTicksShiftFromBandToBand) {
  const std::vector<std::vector<int>> longTicks = {
      {0, 100, 200, 300, 400, 500, 600}, {60, 160, 260, 360, 460, 560},
      {20, 120, 220, 320, 420, 520, 620}, {80, 180, 280, 380, 480, 580},
      {40, 140, 240, 340, 440, 540},      {0, 100, 200, 300, 400, 500, 600},
      {60, 160, 260, 360, 460, 560},      {20, 120, 220, 320, 420, 520, 620}};
  a.state.markerSlot = -1;
  Render();
  for (int band = 0; band < 8; ++band) {
    const int y = 50 * (band + 1);
    std::vector<int> seen;
    for (int x = 0; x < 640; ++x) {
      if (pc.screen.Pixel(x, y + 9) == 2) seen.push_back(x);
      EXPECT_EQ(pc.screen.Pixel(x, y + 5), x % 10 == 0 ? 2 : 0) << "band " << band << " x " << x;
    }
    EXPECT_EQ(seen, longTicks[band]) << "band " << band;
  }
}

TEST_F(RenderTracesTest, PositionsSixHundredFortyAndThirtyTwoHundred) {
  a.state.markerSlot = -1;
  Render();
  EXPECT_EQ(pc.screen.Pixel(0, 100 + 5), 2);  // position 640: short tick
  EXPECT_EQ(pc.screen.Pixel(0, 100 + 6), 0);  // ... and no long one
  EXPECT_EQ(pc.screen.Pixel(0, 300 + 9), 2);  // position 3,200: long tick
}

// --- clamp and stop rule ------------------------------------------------------------------------

struct ExtentCase {
  int32_t viewStart;
  int16_t stride;
  int32_t clampedStart;
  int columns;
};

void PrintTo(const ExtentCase& c, std::ostream* os) {
  *os << "view " << c.viewStart << " stride " << c.stride;
}

class ExtentTest : public RenderTracesTest, public ::testing::WithParamInterface<ExtentCase> {};

// The view start is clamped, and the traces stop after the last image offset.
TEST_P(ExtentTest, ClampsTheViewAndStopsAtTheEnd) {
  const ExtentCase c = GetParam();
  for (uint32_t i = 0; i < 65000; ++i) session.PokeImage(i, 0xF0);
  a.state.viewStart = c.viewStart;
  a.state.stride = c.stride;
  a.state.markerSlot = -1;
  Render();
  EXPECT_EQ(a.state.viewStart, c.clampedStart);
  EXPECT_EQ(DrawnColumns(), c.columns);
  // Nothing at all below or right of the last column: no tick, no bar, no baseline.
  for (int p = c.columns; p < 5120; ++p) {
    for (int dy = -31; dy <= 9; ++dy) {
      if (pc.screen.Pixel(XOf(p), BaselineOf(p) + dy) != 0) {
        ADD_FAILURE() << "pixel set at position " << p << " dy " << dy;
        return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ExtentTest,
                         ::testing::Values(ExtentCase{0, 1, 0, 5120},
                                           ExtentCase{70000, 1, 63000, 2001},
                                           ExtentCase{65000, 1, 65000, 1},
                                           ExtentCase{64999, 1, 64999, 2},
                                           ExtentCase{65001, 1, 63000, 2001},
                                           ExtentCase{-1, 1, 0, 5120},
                                           ExtentCase{-2000000, 1, 0, 5120},
                                           ExtentCase{0, 16384, 0, 4},
                                           ExtentCase{0, 16, 0, 4063},
                                           ExtentCase{63000, 2, 63000, 1001}),
                         [](const auto& p) {
                           return "View" + CaseName(std::to_string(p.param.viewStart)) + "Stride" +
                                  std::to_string(p.param.stride);
                         });

TEST_F(RenderTracesTest, ViewStartSeventyThousandEndsInBandThreeAtEighty) {
  a.state.viewStart = 70000;
  Render();
  EXPECT_NE(pc.screen.Pixel(80, 200), 0);
  EXPECT_EQ(pc.screen.Pixel(81, 200), 0);
  EXPECT_NE(pc.screen.Pixel(639, 150), 0);
  EXPECT_EQ(pc.screen.Pixel(0, 250), 0);
}

TEST_F(RenderTracesTest, TheOffsetPastTheImageShowsNoBar) {
  for (uint32_t i = 0; i < 65000; ++i) session.PokeImage(i, 0xF0);
  a.state.viewStart = 65000;
  a.state.markerSlot = -1;
  Render();
  EXPECT_EQ(pc.screen.Pixel(0, 50), 2);      // baseline
  EXPECT_EQ(pc.screen.Pixel(0, 50 + 9), 2);  // both ticks
  for (int dy = -20; dy <= -1; ++dy) EXPECT_EQ(pc.screen.Pixel(0, 50 + dy), 0) << dy;
}

TEST_F(RenderTracesTest, LargestStrideShowsFourOffsetsSixteenKilobytesApart) {
  session.PokeImage(0, 0x10);
  session.PokeImage(16384, 0x20);
  session.PokeImage(32768, 0x40);
  session.PokeImage(49152, 0x80);
  session.PokeImage(1, 0xF0);  // a neighbour of offset 0 that must not show
  a.state.stride = 16384;
  a.state.markerSlot = -1;
  Render();
  EXPECT_EQ(pc.screen.Pixel(0, 50 - 3), 1);
  EXPECT_EQ(pc.screen.Pixel(0, 50 - 8), 0);
  EXPECT_EQ(pc.screen.Pixel(1, 50 - 8), 2);
  EXPECT_EQ(pc.screen.Pixel(2, 50 - 13), 3);
  EXPECT_EQ(pc.screen.Pixel(3, 50 - 18), 4);
  EXPECT_EQ(pc.screen.Pixel(3, 50 - 3), 0);
  EXPECT_EQ(DrawnColumns(), 4);
}

// --- marker line --------------------------------------------------------------------------------

TEST_F(RenderTracesTest, MarkerAfterStartUpStandsOnColumnSixteen) {
  for (uint32_t i = 16; i < 65000; ++i) session.PokeImage(i, 0x0F);
  Render();
  EXPECT_EQ(pc.screen.Pixel(16, 50 - 31), 7);
  EXPECT_EQ(pc.screen.Pixel(16, 50 + 9), 7);
  EXPECT_EQ(CountPixels(7), 41);  // y - 31 .. y + 9; position 16 has no tick to cover it
}

TEST_F(RenderTracesTest, MarkerOnTheLastPosition) {
  a.state.markerSlot = 5119;
  Render();
  EXPECT_EQ(pc.screen.Pixel(639, 400 - 31), 7);
  EXPECT_EQ(pc.screen.Pixel(639, 400 + 9), 7);
  EXPECT_EQ(pc.screen.Pixel(639, 400), 7);
}

struct AbsentMarkerCase {
  const char* what;
  int32_t viewStart;
  int16_t stride;
  int32_t markerSlot;
};

void PrintTo(const AbsentMarkerCase& c, std::ostream* os) {
  *os << "view " << c.viewStart << " stride " << c.stride << " marker " << c.markerSlot;
}

class AbsentMarkerTest : public RenderTracesTest,
                         public ::testing::WithParamInterface<AbsentMarkerCase> {};

// No marker line when no drawn position is the marker's slot.
TEST_P(AbsentMarkerTest, NoLineUnlessTheSlotIsDrawn) {
  const AbsentMarkerCase c = GetParam();
  a.state.viewStart = c.viewStart;
  a.state.stride = c.stride;
  a.state.markerSlot = c.markerSlot;
  Render();
  EXPECT_EQ(CountPixels(7), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , AbsentMarkerTest,
    ::testing::Values(AbsentMarkerCase{"AfterTheImage", 64000, 1, 1500},  // the traces stop at 1,000
                      AbsentMarkerCase{"AfterOneColumn", 65000, 1, 1},    // one column only
                      AbsentMarkerCase{"AfterFourColumns", 0, 16384, 4},
                      AbsentMarkerCase{"TitleClick", 0, 1, -1},
                      AbsentMarkerCase{"FirstBelowTheTraces", 0, 1, 5120},
                      AbsentMarkerCase{"LastBelowTheTraces", 0, 1, 6399}),
    NameFrom<&AbsentMarkerCase::what>{});

// --- the byte-access segment ----------------------------------------------------------------

TEST_F(RenderTracesTest, ReadsThroughTheImageSegmentAndLeavesItSelected) {
  // A second block with other contents: the renderer must read the block imageSegment names.
  const uint16_t other = pc.memory.AllocateParagraphs(4096);
  pc.memory.At(other, 100)[0] = 0x80;
  session.PokeImage(100, 0x10);
  a.state.imageSegment = static_cast<int16_t>(other);
  pc.memory.SetByteAccessSegment(0x0040);
  Render();
  EXPECT_EQ(pc.memory.ByteAccessSegment(), other);
  EXPECT_EQ(pc.screen.Pixel(100, 50 - 18), 4);
  EXPECT_EQ(pc.screen.Pixel(100, 50 - 3), 0);
}

TEST_F(RenderTracesTest, LeavesThePenOnTheLastColumn) {
  a.state.viewStart = 64999;
  a.state.markerSlot = -1;
  Render();
  // The last column drawn is x 1 of band 0; its four channel strings climbed 20 pixels.
  EXPECT_EQ(pc.pen.penX, 1);
  EXPECT_EQ(pc.pen.penY, 50 - 20);
}

}  // namespace
