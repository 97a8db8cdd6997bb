#include "core/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, EveryByteMapsToUnicodeAndBack) {
  for (int b = 1; b < 256; ++b) EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[b]), b) << b;
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign has no CP437 form
}

struct TextCase {
  const char* utf8;
  std::string cp437;
};

TEST(Cp437, Utf8TextBecomesCp437Bytes) {
  const TextCase cases[] = {
      {"Datei", "Datei"},
      {"\u00E4\u00F6\u00FC\u00C4\u00D6\u00DC\u00DF", "\x84\x94\x81\x8E\x99\x9A\xE1"},
      {"\u2500\u2502\u2588\u00B0", "\xC4\xB3\xDB\xF8"},
      {"\u263A\u2302", "\x01\x7F"},
      {"a\u20ACb", "a?b"},              // no CP437 form
      {"\xC3", "?"},                     // cut off in the middle of a character
      {"x\xC3(y", "x?(y"},               // a bad continuation byte
      {"\xFF" "z", "?z"},                // not a UTF-8 lead byte
      {"\U0001F600!", "?!"},             // outside the basic plane
  };
  for (const TextCase& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

// For the terminal: line ends and tabs must stay what they are, so bytes below 32 pass unchanged.
TEST(Cp437, Cp437TextBecomesUtf8WithControlBytesKept) {
  EXPECT_EQ(Cp437ToUtf8("M\x84use\x01\t\n"), "M\u00E4use\x01\t\n");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
}

}  // namespace
