#include "ports/port_claim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_directory.h"

namespace {

// The port the kernel lists is found whatever the name the device was reached by, so that the look
// at its holder comes before any claim; a name that is no port gets no look (and no guess).
TEST(KernelPortName, IsThePortBehindTheNameItsDotsAndItsLinks) {
  TempDirectory dir;
  namespace fs = std::filesystem;
  // Links as udev makes them, to ports that this machine need not have.
  fs::create_symlink("/dev/parport3", "alias");
  fs::create_symlink("alias", "alias-of-alias");
  fs::create_symlink("/dev/null", "to-null");
  const std::string here = dir.path().string() + "/";
  struct Case {
    std::string device;
    std::optional<std::string> port;
  };
  for (const Case& c : {Case{"/dev/parport0", "parport0"}, Case{"/dev/parport12", "parport12"},
                        Case{"/dev/parport0/../parport0", "parport0"}, Case{"/dev/./parport2", "parport2"},
                        Case{"/dev//parport1", "parport1"}, Case{here + "alias", "parport3"},
                        Case{here + "alias-of-alias", "parport3"},
                        Case{"/dev/parport-analyser", std::nullopt}, Case{"/dev/parport", std::nullopt},
                        Case{"/dev/null", std::nullopt}, Case{here + "to-null", std::nullopt},
                        Case{"/tmp/parport0", std::nullopt}, Case{"/dev/sub/parport0", std::nullopt}}) {
    EXPECT_EQ(KernelPortName(c.device), c.port) << c.device;
  }
}

}  // namespace
