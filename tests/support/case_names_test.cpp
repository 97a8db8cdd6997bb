#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CaseName, JoinsTheWordsOfADescriptionInUpperCamelCase) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"rising bit 4", "RisingBit4"},
      {"a FIFO without a writer", "AFIFOWithoutAWriter"},
      {"a longer file: its first bytes", "ALongerFileItsFirstBytes"},
      {"the_plain name", "ThePlainName"},
      {"length100", "Length100"},
      {"AlreadyAName", "AlreadyAName"},
      {"-1280", "Minus1280"},             // a minus sign before a number is spelt out
      {" -4 and -x", "Minus4AndX"},       // a dash before a letter separates
      {"lpt-1.vcd", "Lpt1Vcd"},            // a dash inside a word separates
      {"M\x81LL", "MLL"},                  // bytes beyond ASCII are no letters here
      {"", "Empty"},
      {"*.*", "Empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(CaseName(c.text), c.name) << '"' << c.text << '"';
}

struct Described {
  const char* what;
};

TEST(CaseName, GeneratorsNameACaseAfterItsFieldWithOrWithoutItsIndex) {
  const ::testing::TestParamInfo<Described> info(Described{"falling bit 7"}, 3);
  EXPECT_EQ(NameFrom<&Described::what>{}(info), "FallingBit7");
  EXPECT_EQ(NumberedFrom<&Described::what>{}(info), "3_FallingBit7");
}

}  // namespace
