/*
 * Checks the table of the parallel port's lines and the selections made from it. A selection
 * derives its sample mask, the registers to read, and the names and levels shown from the lines it
 * holds. The screen's selection shows register levels under its own names, a chosen one shows pin
 * levels.
 */
#include "core/port_lines.h"

#include <gtest/gtest.h>

#include <set>

#include "core/line_selection.h"

namespace {

TEST(PortLines, SeventeenLinesOnTheirOwnPinsAndBits) {
  std::set<int> pins;
  std::set<PortSample> bits;
  for (const PortLine& line : kPortLines) {
    pins.insert(line.pin);
    bits.insert(line.Mask());
  }
  // Sets drop duplicates, so 17 entries mean that no two lines share a pin or a bit; with 1 and 17
  // as the ends, no pin is left out.
  EXPECT_EQ(pins.size(), 17u);
  EXPECT_EQ(bits.size(), 17u);
  EXPECT_EQ(*pins.begin(), 1);
  EXPECT_EQ(*pins.rbegin(), 17);
  // The inversions of the PC port between pin and register.
  for (const char* name : {"busy", "nstrobe", "nautofd", "nselectin"}) EXPECT_TRUE(LineNamed(name)->inverted) << name;
  for (const char* name : {"d0", "ninit", "nerror", "select", "perror", "nack"})
    EXPECT_FALSE(LineNamed(name)->inverted) << name;
  EXPECT_EQ(LineNamed("nack")->pin, 10);
  EXPECT_EQ(LineNamed("nstrobe")->Mask(), RegisterWord(PortRegister::Control, 0x01));
}

TEST(LineSelection, TheScreensFourKeepTheirNamesAndRegisterLevelsChosenLinesShowTheirPins) {
  const LineSelection screen = LineSelection::Screen();
  EXPECT_EQ(kScreenChannelBits, 0xF0);
  EXPECT_EQ(screen.Mask(), StatusSample(0xF0));
  EXPECT_EQ(screen.Registers(), kStatusRegisterOnly);
  const PortLine& busy = *LineNamed("busy");
  EXPECT_EQ(screen.NameOf(busy), "busy_raw");
  EXPECT_EQ(screen.Find("paper_end"), LineNamed("perror"));
  EXPECT_EQ(screen.Find("perror"), nullptr);
  // Bit 7 set: the register's Busy bit, the pin low.
  EXPECT_TRUE(screen.LevelOf(busy, StatusSample(0x80)));

  const LineSelection chosen = LineSelection::Of({LineNamed("busy"), LineNamed("d3"), LineNamed("nstrobe")});
  EXPECT_EQ(chosen.Count(), 3u);
  EXPECT_EQ(chosen.NameOf(busy), "busy");
  // The same sample read true above: here Busy's inversion is undone, giving the low pin.
  EXPECT_FALSE(chosen.LevelOf(busy, StatusSample(0x80)));
  EXPECT_EQ(chosen.Registers(), kAllRegisters);
  EXPECT_EQ(chosen.Lines().front()->name, "d3");  // the table's order
  EXPECT_EQ(LineSelection::All().Count(), 17u);
  // Data fills bits 0 to 7, status 0xF8 is shifted by 8 and control 0x0F by 16.
  EXPECT_EQ(LineSelection::All().Mask(), 0x000FF8FFu);  // data, status bits 3..7, control bits 0..3
}

}  // namespace
