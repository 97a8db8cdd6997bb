#include "core/version.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The number the build generated: three dotted decimal parts, as the package's version and the
// changelog's heading carry it, so --version and the VCD header never show a placeholder.
TEST(ProgramVersion, IsTheDottedNumberTheBuildGenerated) {
  const std::string version(ProgramVersion());
  EXPECT_TRUE(std::regex_match(version, std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)"))) << "'" << version << "'";
}

}  // namespace
