/*
 * Exercises the emulated memory through its two ways in: offsets counted from the byte access
 * segment, and At with a segment of its own. Both address segment * 16 + offset, where the offset
 * may be wider than 16 bits. Failures surface as a ProgramExit whose text carries the error
 * number.
 */
#include <gtest/gtest.h>

#include "pc/conventional_memory.h"
#include "core/program_exit.h"

TEST(ConventionalMemory, ByteAccessSegmentReachesPastSixtyFourKilobytes) {
  ConventionalMemory m;
  // 4096 paragraphs of 16 bytes are 64 KiB; the other 16 add 256 bytes, so offset 65536 still lies
  // inside the block.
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
    // The count needs 17 bits: cut down to 16 it would be 0 and ask for nothing.
    m.AllocateParagraphs(0x10000);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_NE(e.status, 0);
    EXPECT_NE(e.terminalText.find("Error 7 at pgm-ctr:"), std::string::npos);
  }
}

TEST(ConventionalMemory, AccessOutsideTheArenaIsErrorFive) {
  ConventionalMemory m;
  m.SetByteAccessSegment(0xFFFF);
  // Segment 0xFFFF begins at 0xFFFF * 16 = 0xFFFF0.
  const uint32_t last = ConventionalMemory::kSize - 0xFFFF0 - 1;  // the arena's last byte
  ASSERT_GE(last, 0xFFFFu);  // covers every real-mode segment:offset
  m.PokeByte(last, 9);
  EXPECT_EQ(m.PeekByte(last), 9);
  auto errorOf = [](auto f) {
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.terminalText;
    }
    return std::string{};
  };
  EXPECT_EQ(errorOf([&] { m.PeekByte(last + 1); }).rfind("Error 5", 0), 0u);
  // Only the word's second byte lies outside, so the check must cover the whole access, not just
  // its start.
  EXPECT_EQ(errorOf([&] { m.PokeWord(last, 1); }).rfind("Error 5", 0), 0u);
  uint8_t block[2];
  EXPECT_EQ(errorOf([&] { m.ReadBlock(last, block, 2); }).rfind("Error 5", 0), 0u);
  EXPECT_EQ(errorOf([&] { m.At(0xFFFF, last + 1); }).rfind("Error 5", 0), 0u);
}

TEST(ConventionalMemory, FreshAllocationsAreZeroAndWordsAreLittleEndian) {
  ConventionalMemory m;
  const uint16_t seg = m.AllocateParagraphs(2);
  m.SetByteAccessSegment(seg);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(m.PeekByte(i), 0) << i;
  m.PokeWord(4, 0x1234);
  EXPECT_EQ(m.PeekByte(4), 0x34);
  EXPECT_EQ(m.PeekByte(5), 0x12);
  EXPECT_EQ(m.PeekWord(4), 0x1234);
  // The BIOS data area is reachable by segment:offset, apart from any allocation.
  *m.At(ConventionalMemory::kBiosDataSegment, 0xE0) = 0x77;
  m.SetByteAccessSegment(0);
  // With segment 0 the offset is the linear address: 0x400 + 0xE0 = 0x4E0.
  EXPECT_EQ(m.PeekByte(0x4E0), 0x77);
  EXPECT_GE(seg, 0x1000);  // nothing is handed out over the vectors and the BIOS data
}
