/*
 * Runs the four view commands on a fresh session: a table row sets stride and view start, calls
 * one command through its function pointer and compares both fields afterwards. The stride doubles
 * and halves within 1 to 16384, while scrolling moves the view start without limiting it.
 */
#include "display/view_navigation.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/case_names.h"
#include "support/screen_session.h"

namespace {

struct NavigationCase {
  const char* name;
  void (*command)(Analyzer&);
  int16_t stride;
  int32_t viewStart;
  int16_t strideAfter;
  int32_t viewStartAfter;
};

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class ViewNavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(ViewNavigationTest, ChangesOneFieldNotTheMarker) {
  const NavigationCase c = GetParam();
  ScreenSession session;
  AnalyzerState& s = session.analyzer.state;
  s.stride = c.stride;
  s.viewStart = c.viewStart;
  // Values that no row uses for stride or view start, so a command writing to the wrong field
  // shows up.
  s.markerSlot = 321;
  s.markerTime = 4567;
  c.command(session.analyzer);
  EXPECT_EQ(s.stride, c.strideAfter);
  EXPECT_EQ(s.viewStart, c.viewStartAfter);
  EXPECT_EQ(s.markerSlot, 321);
  EXPECT_EQ(s.markerTime, 4567);
}

// The scroll rows fix the step at 2000 times the stride: at stride 1, 64000 becomes 66000; at
// 16384, 0 becomes 2000 * 16384 = 32768000.
INSTANTIATE_TEST_SUITE_P(
    , ViewNavigationTest,
    ::testing::Values(
        NavigationCase{"DoubleFromOne", DoubleStride, 1, 100, 2, 100},
        NavigationCase{"DoubleToLargest", DoubleStride, 8192, 0, 16384, 0},
        NavigationCase{"DoubleAtLargestStays", DoubleStride, 16384, 0, 16384, 0},
        NavigationCase{"HalveFromTwo", HalveStride, 2, 100, 1, 100},
        NavigationCase{"HalveAtOneStays", HalveStride, 1, 100, 1, 100},
        NavigationCase{"HalveFromLargest", HalveStride, 16384, 0, 8192, 0},
        NavigationCase{"DownAtOne", ScrollDown, 1, 64000, 1, 66000},
        // The view start does not wrap at 16 bits.
        NavigationCase{"DownAtLargestNoWrap", ScrollDown, 16384, 0, 16384, 32768000},
        // Left to the renderer's clamp.
        NavigationCase{"UpBelowZeroUnclamped", ScrollUp, 1, 1500, 1, -500},
        NavigationCase{"UpAtLargest", ScrollUp, 16384, 63000, 16384, 63000 - 32768000}),
    NameFrom<&NavigationCase::name>{});

}  // namespace
