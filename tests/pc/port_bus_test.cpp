/*
 * Checks the CMOS clock registers and ports with no device behind them, as the port bus answers
 * for them from a headless host. A register read takes two steps: the index goes out on one port,
 * then the value comes in on another.
 */
#include "pc/port_bus.h"

#include <gtest/gtest.h>

#include "host/headless_host.h"

namespace {

struct SecondsCase {
  int startSecond;
  uint64_t elapsedMs;
  uint8_t bcd;
};

class CmosTest : public ::testing::Test {
 protected:
  uint8_t ReadRegister(uint8_t index) {
    ports.Out(PortBus::kCmosIndexPort, index);
    return ports.In(PortBus::kCmosDataPort);
  }
  HeadlessHost host;
  PortBus ports{host};
};

TEST_F(CmosTest, SecondsRegisterIsTheWallClockSecondInBcd) {
  // Parts of a second are cut off and the sum wraps at 60: 7 s + 2500 ms gives 9, and 58 + 3 gives
  // 1.
  const SecondsCase cases[] = {{0, 0, 0x00},     {0, 999, 0x00},   {0, 1000, 0x01}, {7, 2500, 0x09},
                               {0, 10000, 0x10}, {30, 29999, 0x59}, {58, 3000, 0x01}, {45, 0, 0x45}};
  for (const SecondsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startSecond << " + " << c.elapsedMs << " ms");
    HeadlessHost h;
    h.wallStart.second = c.startSecond;
    h.Advance(c.elapsedMs * HeadlessHost::kMs);
    // The bus is built after the clock has moved, so the seconds must count from the host's start,
    // not the bus's.
    PortBus bus(h);
    bus.Out(PortBus::kCmosIndexPort, 0x00);
    EXPECT_EQ(bus.In(PortBus::kCmosDataPort), c.bcd);
  }
}

TEST_F(CmosTest, TheNmiMaskBitOfTheIndexIsIgnored) {
  host.wallStart.second = 42;
  // 0x80 is register 0 with bit 7 set.
  EXPECT_EQ(ReadRegister(0x80), 0x42);
}

TEST_F(CmosTest, MinutesAndHoursRollOverWithTheSeconds) {
  // Three seconds on, it is 00:00:01 on 1 January 2027, so every field changes.
  host.wallStart = WallTime{2026, 12, 31, 23, 59, 58};
  host.Advance(3 * HeadlessHost::kSecond);
  EXPECT_EQ(ReadRegister(0x00), 0x01);
  EXPECT_EQ(ReadRegister(0x02), 0x00);
  EXPECT_EQ(ReadRegister(0x04), 0x00);
  EXPECT_EQ(ReadRegister(0x07), 0x01);
  EXPECT_EQ(ReadRegister(0x08), 0x01);
  EXPECT_EQ(ReadRegister(0x09), 0x27);
  EXPECT_EQ(ReadRegister(0x0A) & 0x80, 0);  // no update in progress
}

TEST_F(CmosTest, PortsWithNothingBehindThemReadAllOnes) {
  EXPECT_EQ(ports.In(PortBus::kPrinterStatusPort), 0xFF);
  EXPECT_EQ(ports.In(0x378), 0xFF);
}

}  // namespace
