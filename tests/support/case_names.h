#pragma once
// Names for the cases of a parameterised test. GoogleTest accepts only letters, digits and '_' in
// a case's name, and without a generator a case is named by its index alone, with its value
// printed beside it as a dump of bytes. A generator turns a case's own description into its name:
//
//   INSTANTIATE_TEST_SUITE_P(, TriggerEdges, ::testing::Values(...), NameFrom<&Edge::what>{});
//
// names the case Edge{"rising bit 4", ...} TriggerEdges.<test>/RisingBit4. The suites are
// instantiated without a prefix, so that a case's name is "Fixture.Test/Case", as short as a
// terminal line allows, and CTest lists it under the same name (see gtest_discover_tests).
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

// "rising bit 4" -> "RisingBit4", "a FIFO" -> "AFIFO", "-1280" -> "Minus1280", "" -> "Empty":
// words joined, each begun in upper case; everything but letters and digits separates words, and
// a minus sign in front of a number is spelt out.
inline std::string CaseName(std::string_view text) {
  std::string name;
  bool wordStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(byte)) {
      const bool minusSign = byte == '-' && wordStart && i + 1 < text.size() &&
                             std::isdigit(static_cast<unsigned char>(text[i + 1]));
      if (minusSign) name += "Minus";
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(byte)) : static_cast<char>(byte);
    wordStart = false;
  }
  return name.empty() ? "Empty" : name;
}

// Names each case after one text field of its parameter; the texts must differ as names.
template <auto Field>
struct NameFrom {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return CaseName(info.param.*Field);
  }
};

// For tables whose texts may give the same name twice ("*.LOG" and ".LOG"): the case's index,
// then its name, "3_LOG".
template <auto Field>
struct NumberedFrom {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return std::to_string(info.index) + "_" + CaseName(info.param.*Field);
  }
};
