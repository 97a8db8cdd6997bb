#include "core/version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three dotted decimal parts ("1.0.0"), nothing else.
bool DottedNumber(const std::string& text) {
  int parts = 1;
  bool digit = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && digit) {
      ++parts;
      digit = false;
    } else {
      return false;
    }
  }
  return digit && parts == 3;
}

// The number the build generated: three dotted decimal parts, as the package's version and the
// changelog's heading carry it, so --version and the VCD header never show a placeholder.
TEST(ProgramVersion, IsTheDottedNumberTheBuildGenerated) {
  const std::string version(ProgramVersion());
  EXPECT_TRUE(DottedNumber(version)) << "'" << version << "'";
  EXPECT_FALSE(DottedNumber("1.0")) << "the check itself";
  EXPECT_FALSE(DottedNumber("@PROJECT_VERSION@"));
}

}  // namespace
