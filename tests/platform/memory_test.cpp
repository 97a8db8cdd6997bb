/*
 * Checks that conventional memory can be reached beyond 64 KiB from one segment, and that
 * allocations don't overlap and end the program when too large.
 */
#include <gtest/gtest.h>

#include "platform/conventional_memory.h"
#include "platform/program_exit.h"

TEST(ConventionalMemory, ByteAccessSegmentReachesPastSixtyFourKilobytes) {
  ConventionalMemory m;
  // 4112 paragraphs of 16 bytes are 65792 bytes, so offset 65536 is still inside the block.
  const uint16_t seg = m.AllocateParagraphs(4096 + 16);
  EXPECT_LT(seg, 0x8000);
  m.SetByteAccessSegment(seg);
  m.PokeWord(65535, 0xBEEF);  // straddles the 64 KiB boundary above the segment
  EXPECT_EQ(m.PeekByte(65535), 0xEF);
  EXPECT_EQ(m.PeekByte(65536), 0xBE);
  EXPECT_EQ(*m.At(seg, 65536), 0xBE);
  uint8_t block[3] = {1, 2, 3};
  m.WriteBlock(10, block, 3);
  uint8_t back[3] = {};
  m.ReadBlock(10, back, 3);
  EXPECT_EQ(back[2], 3);
}

TEST(ConventionalMemory, AllocationsAreDisjointAndTooLargeOneIsOutOfMemory) {
  ConventionalMemory m;
  const uint16_t a = m.AllocateParagraphs(10);
  const uint16_t b = m.AllocateParagraphs(10);
  EXPECT_EQ(b, a + 10);
  try {
    // 0x10000 doesn't fit in 16 bits: cut to a uint16_t, the request would become 0.
    m.AllocateParagraphs(0x10000);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_NE(e.status, 0);
    EXPECT_NE(e.terminalText.find("Error 7 at pgm-ctr:"), std::string::npos);
  }
}
