// The scratch directory the file-writing tests stand in: its own for every object, the current one
// while it lives, gone with its contents afterwards, and the previous current directory back.
#include "support/temp_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TempDirectory, IsTheCurrentDirectoryWhileItLivesAndGoesWithItsContents) {
  const fs::path before = fs::current_path();
  fs::path made;
  {
    const TempDirectory temp;
    made = temp.path();
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_TRUE(fs::is_empty(made));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), made));
    EXPECT_NE(made, before);
    // Files and a subdirectory written by a relative name land in it.
    WriteWholeFile("a.log", {1, 2, 3});
    fs::create_directory("sub");
    WriteWholeFile("sub/b.log", {4});
    EXPECT_TRUE(fs::exists(made / "a.log"));
    EXPECT_EQ(DirectoryNames(made.string()), (std::vector<std::string>{"a.log", "sub"}));
    EXPECT_EQ(ReadWholeFile("sub/b.log"), std::vector<uint8_t>{4});
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(fs::current_path(), before);
}

TEST(TempDirectory, EveryObjectHasItsOwnAndTheyNest) {
  const fs::path before = fs::current_path();
  const TempDirectory outer;
  fs::path innerPath;
  {
    const TempDirectory inner;
    innerPath = inner.path();
    EXPECT_NE(inner.path(), outer.path());
    EXPECT_TRUE(fs::equivalent(fs::current_path(), inner.path()));
  }
  EXPECT_FALSE(fs::exists(innerPath));
  EXPECT_TRUE(fs::is_directory(outer.path()));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), outer.path()));
  EXPECT_NE(fs::current_path(), before);
}

// TMPDIR chooses where the directories are made, so that a run can be given a place of its own
// (and checked for leftovers afterwards).
TEST(TempDirectory, IsMadeInTheSystemTemporaryDirectory) {
  const TempDirectory place;
  const std::string previous = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  const bool hadTmpdir = getenv("TMPDIR") != nullptr;
  setenv("TMPDIR", place.path().c_str(), 1);
  fs::path made;
  {
    const TempDirectory temp;
    made = temp.path();
    EXPECT_EQ(made.parent_path(), place.path());
    EXPECT_EQ(made.filename().string().rfind("lpt-test.", 0), 0u) << made;
  }
  if (hadTmpdir) {
    setenv("TMPDIR", previous.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_TRUE(fs::is_empty(place.path()));
}

}  // namespace
