#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/trigger_parser.h"

namespace {

// The parser's answer as a condition, or nothing with its message in `error`.
std::optional<TriggerCondition> Parse(std::string_view text, const LineSelection& lines, std::string& error) {
  Result<TriggerCondition> parsed = ParseTrigger(text, lines);
  if (!parsed) {
    EXPECT_EQ(parsed.WhatFailed().operation, Operation::ReadCommandLine) << text;
    error = parsed.WhatFailed().detail;
    return std::nullopt;
  }
  error.clear();
  return *parsed;
}

// Samples as bits 7..4 (busy_raw, ack, paper_end, select) over the low bits, which never count.
constexpr PortSample S(unsigned bits) { return StatusSample(static_cast<uint8_t>((bits << 4) | 0x0F)); }

TEST(TriggerParser, EachConditionMeetsExactlyTheSamplesItNames) {
  struct Case {
    const char* text;
    PortSample previous, current;
    bool meets;
  } cases[] = {
      {"busy_raw=r", S(0b0000), S(0b1000), true},
      {"busy_raw=r", S(0b1000), S(0b1000), false},  // high, but no rise
      {"busy_raw=r", S(0b1000), S(0b0000), false},  // a fall
      {"busy_raw=f", S(0b1000), S(0b0000), true},
      {"busy_raw=f", S(0b0000), S(0b0000), false},
      {"7=f", S(0b1000), S(0b0000), true},          // by its register bit
      {"select=e", S(0b0001), S(0b0000), true},
      {"select=e", S(0b0000), S(0b0001), true},
      {"select=e", S(0b0001), S(0b0001), false},
      {"4=e", S(0b0000), S(0b0110), false},         // other lines changed, not select
      {"ack=0", S(0b1111), S(0b1011), true},
      {"ack=0", S(0b1011), S(0b1111), false},
      {"paper_end=1", S(0b0010), S(0b0010), true},  // a level needs no change
      {"5=1", S(0b0000), S(0b0000), false},
      {"select=1,busy_raw=r", S(0b0001), S(0b1001), true},
      {"select=1,busy_raw=r", S(0b0000), S(0b1000), false},  // the rise without the level
      {"select=1,busy_raw=r", S(0b0001), S(0b0001), false},  // the level without the rise
      {"select=r,ack=f", S(0b0100), S(0b0001), true},        // two edges on one sample
      {"select=r,ack=f", S(0b0100), S(0b0101), false},       // only one of them
      {"select=0,paper_end=0,ack=0,busy_raw=0", S(0b0000), S(0b0000), true},
      {"select=0,paper_end=0,ack=0,busy_raw=0", S(0b0000), S(0b1000), false},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto condition = Parse(c.text, LineSelection::Screen(), error);
    ASSERT_TRUE(condition.has_value()) << c.text << ": " << error;
    EXPECT_EQ(condition->Matches(c.previous, c.current), c.meets)
        << c.text << " on " << c.previous << " -> " << c.current;
    // The low bits are no line: all ones or all zeros, the answer is the same.
    EXPECT_EQ(condition->Matches(c.previous & StatusSample(0xF0), c.current & StatusSample(0xF0)), c.meets) << c.text;
  }
}

TEST(TriggerParser, WrongConditionsAreNamedInGerman) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "die Bedingung fehlt (LEITUNG=WERT, z. B. busy_raw=r)"},
      {"busy_raw", "„busy_raw“ ist keine Bedingung (LEITUNG=WERT, z. B. busy_raw=r)"},
      {"=r", "„=r“ ist keine Bedingung (LEITUNG=WERT, z. B. busy_raw=r)"},
      {"select=", "„select=“ ist keine Bedingung (LEITUNG=WERT, z. B. busy_raw=r)"},
      {"select=r,", "„“ ist keine Bedingung (LEITUNG=WERT, z. B. busy_raw=r)"},
      {"busy=r", "unbekannte Leitung „busy“ (select, paper_end, ack, busy_raw oder Bit 4 bis 7)"},
      {"3=r", "unbekannte Leitung „3“ (select, paper_end, ack, busy_raw oder Bit 4 bis 7)"},
      {"8=1", "unbekannte Leitung „8“ (select, paper_end, ack, busy_raw oder Bit 4 bis 7)"},
      {"ack=x", "„x“ ist kein Wert für ack (r steigend, f fallend, e jede Flanke, 0 oder 1)"},
      {"ack=R", "„R“ ist kein Wert für ack (r steigend, f fallend, e jede Flanke, 0 oder 1)"},
      {"6=10", "„10“ ist kein Wert für ack (r steigend, f fallend, e jede Flanke, 0 oder 1)"},
      {"select=1,4=0", "die Leitung select ist zweimal genannt"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.text, LineSelection::Screen(), error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(TriggerParser, TheSearchComparesEachSampleWithTheOneBefore) {
  std::string error;
  const auto rise = Parse("busy_raw=r", LineSelection::Screen(), error);
  ASSERT_TRUE(rise.has_value());
  const std::vector<PortSample> samples = {S(0b1000), S(0b1000), S(0b0000), S(0b0000), S(0b1000), S(0b1000)};
  // The first sample's predecessor is the one given: high before high is no rise.
  EXPECT_EQ(rise->FindIn(S(0b1000), samples), 4u);
  // Low before it: the first sample itself rises.
  EXPECT_EQ(rise->FindIn(S(0b0000), samples), 0u);
  EXPECT_FALSE(rise->FindIn(S(0b1000), std::span(samples).first(4)).has_value()) << "high, high, low, low";
}

TEST(TriggerParser, ChosenLinesAreNamedAsInTheIEEE1284TableAtTheirPins) {
  const LineSelection lines = LineSelection::Of({LineNamed("d0"), LineNamed("nstrobe"), LineNamed("busy")});
  struct Case {
    const char* text;
    PortSample previous, current;
    bool meets;
  } cases[] = {
      {"d0=r", 0, RegisterWord(PortRegister::Data, 1), true},
      // Busy reads inverted in the register: the pin high is bit 7 clear, its rise a fall of the bit.
      {"busy=1", StatusSample(0x80), 0, true},
      {"busy=1", 0, StatusSample(0x80), false},
      {"busy=r", StatusSample(0x80), 0, true},
      // nStrobe's pin falls (the strobe begins) as control bit 0 rises.
      {"nstrobe=f", 0, RegisterWord(PortRegister::Control, 1), true},
      {"nstrobe=f,d0=1", 0, RegisterWord(PortRegister::Control, 1), false},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto condition = Parse(c.text, lines, error);
    ASSERT_TRUE(condition.has_value()) << c.text << ": " << error;
    EXPECT_EQ(condition->Matches(c.previous, c.current), c.meets) << c.text;
  }
  std::string error;
  EXPECT_FALSE(Parse("select=r", lines, error));
  EXPECT_EQ(error, "die Leitung select wird nicht aufgenommen (--lines)");
  EXPECT_FALSE(Parse("busy_raw=r", lines, error));
  EXPECT_EQ(error, "unbekannte Leitung „busy_raw“ (d0, nstrobe oder busy)");
  EXPECT_FALSE(Parse("7=r", lines, error)) << "register bits name only the screen's lines";
}

// TRIGG's: a reading whose bits 4..7 differ from the one taken before the wait, whatever the
// reading before it was; so the very first reading of the wait can meet it.
TEST(TriggerCondition, AChangeFromTheReferenceIsMetByAnyReadingThatDiffersFromIt) {
  const TriggerCondition trigger = TriggerCondition::AnyChangeFrom(kScreenLines, StatusSample(0x5A));
  struct Case {
    uint8_t previous, current;
    bool meets;
  };
  const Case cases[] = {
      {0x5A, 0x5A, false}, {0x5A, 0x53, false},  // bits 0..3 alone
      {0x5A, 0x4A, true},  {0x5A, 0xDA, true},  {0x5A, 0xA5, true},
      {0x4A, 0x4A, true},  // a change before the first reading of the wait is met there too
      {0x4A, 0x5A, false},  // back at the reference: no change from it
  };
  for (const Case c : cases)
    EXPECT_EQ(trigger.Matches(StatusSample(c.previous), StatusSample(c.current)), c.meets)
        << std::hex << int{c.previous} << " -> " << int{c.current};
  EXPECT_FALSE(trigger.Matches(0, RegisterWord(PortRegister::Data, 0xFF) | StatusSample(0x5A)))
      << "other registers' lines take no part";
}

}  // namespace
