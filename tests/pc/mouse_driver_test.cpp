/*
 * Checks a mouse driver that is fed moves and button changes by the host and polled through
 * GetPointer. A press is kept until the next read, so a click that starts and ends between two
 * polls is not lost. Each test begins after a successful reset, with the pointer hidden.
 */
#include "pc/mouse_driver.h"

#include <gtest/gtest.h>

#include "host/headless_host.h"

namespace {

class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mouse.Reset(), 0xFFFF); }
  struct Reading {
    uint16_t buttons, x, y;
  };
  Reading Read() {
    Reading r{};
    mouse.GetPointer(r.buttons, r.x, r.y);
    return r;
  }
  HeadlessHost host;
  MouseDriver mouse{host};
};

TEST_F(MouseTest, ResetAnswersOnlyWhenAMouseIsThere) {
  // The mouse disappears after the reset in SetUp; the next reset must notice, and showing the
  // pointer then has no effect.
  host.mousePresent = false;
  EXPECT_EQ(mouse.Reset(), 0);
  mouse.ShowPointer();
  EXPECT_FALSE(mouse.PointerShown());
}

TEST_F(MouseTest, PointerIsHiddenAfterResetAndHidesCount) {
  EXPECT_FALSE(mouse.PointerShown());
  mouse.ShowPointer();
  EXPECT_TRUE(mouse.PointerShown());
  mouse.ShowPointer();  // already shown: the counter stays at shown
  mouse.HidePointer();
  EXPECT_FALSE(mouse.PointerShown());
  // A hide counts even when the pointer is already hidden, unlike a second show.
  mouse.HidePointer();
  mouse.ShowPointer();
  EXPECT_FALSE(mouse.PointerShown());  // two hides need two shows
  mouse.ShowPointer();
  EXPECT_TRUE(mouse.PointerShown());
  mouse.Reset();
  EXPECT_FALSE(mouse.PointerShown());
}

TEST_F(MouseTest, AClickBetweenTwoReadsIsReportedOnceAtThePressPosition) {
  mouse.HostMove(100, 200);
  mouse.HostButton(1, true);
  mouse.HostMove(300, 400);
  mouse.HostButton(1, false);
  Reading r = Read();
  EXPECT_EQ(r.buttons, 1);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 200);
  // The first read used up the click, so this one gives the present state.
  r = Read();
  EXPECT_EQ(r.buttons, 0);
  EXPECT_EQ(r.x, 300);
  EXPECT_EQ(r.y, 400);
}

TEST_F(MouseTest, AHeldButtonIsReportedUntilReleased) {
  mouse.HostMove(10, 20);
  mouse.HostButton(2, true);
  EXPECT_EQ(Read().buttons, 2);
  mouse.HostMove(11, 21);
  const Reading r = Read();
  EXPECT_EQ(r.buttons, 2);
  EXPECT_EQ(r.x, 11);
  mouse.HostButton(2, false);
  EXPECT_EQ(Read().buttons, 0);
}

TEST_F(MouseTest, APressWhileAnotherButtonIsHeldReportsBoth) {
  mouse.HostButton(2, true);
  EXPECT_EQ(Read().buttons, 2);
  mouse.HostButton(1, true);
  mouse.HostButton(1, false);
  // 3 is the kept press of button 1 plus button 2, still held.
  EXPECT_EQ(Read().buttons, 3);
  EXPECT_EQ(Read().buttons, 2);
}

TEST_F(MouseTest, PositionsAreClampedToTheScreen) {
  // The reading is unsigned: an unclamped -5 would appear as 65531.
  mouse.HostMove(-5, 900);
  Reading r = Read();
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 479);
  mouse.HostMove(700, -1);
  r = Read();
  EXPECT_EQ(r.x, 639);
  EXPECT_EQ(r.y, 0);
}

}  // namespace
