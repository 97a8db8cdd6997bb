// LPTANALYZER_SCALE: the factors taken, and the one line for a value that cannot be used.
#include <gtest/gtest.h>

#include <string>

#include "host/scale_setting.h"

namespace {

TEST(ScaleSetting, AWholeNumberFromOneToFourIsTakenSilently) {
  const struct {
    const char* setting;
    int scale;
  } cases[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"03", 3}};
  // A leading zero is accepted and read as decimal: "03" gives 3.
  for (const auto& c : cases) {
    const ScaleSetting s = ParseScaleSetting(c.setting);
    EXPECT_EQ(s.scale, c.scale) << c.setting;
    EXPECT_EQ(s.complaint, "") << c.setting;
  }
}

TEST(ScaleSetting, UnsetOrEmptyIsTheDefaultWithoutAWord) {
  // The cast gives both list elements the type const char*; a bare nullptr beside "" would not
  // compile.
  for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
    const ScaleSetting s = ParseScaleSetting(setting);
    EXPECT_EQ(s.scale, 0);
    EXPECT_EQ(s.complaint, "");
  }
}

TEST(ScaleSetting, AnythingElseIsTheDefaultAndOneLineNamingTheValueAndTheRange) {
  // Blanks, signs and trailing characters are refused even around a usable 2, and the last value
  // would overflow any integer type. Scale 0 stands for the default, so "0" itself must draw the
  // complaint.
  for (const char* setting : {"abc", "0", "-1", "9", "5", "2.5", " 2", "2x", "+2", "99999999999999999999999"}) {
    const ScaleSetting s = ParseScaleSetting(setting);
    EXPECT_EQ(s.scale, 0) << setting;
    EXPECT_EQ(s.complaint, "LPTANALYZER_SCALE=„" + std::string(setting) +
                               "“ ist keine ganze Zahl von 1 bis 4; es gilt die Vorgabe");
  }
}

}  // namespace
