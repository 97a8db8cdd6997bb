// Files that never replace another: the numbered names, what is left in the directory, a full
// disk, and many writers racing for the same names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/new_file.h"
#include "support/case_names.h"
#include "support/errno_of.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(NumberedName, IsThePlainNameFirstThenCountsFromTwo) {
  EXPECT_EQ(NumberedName("lpt-20261223-201500", ".vcd", 1), "lpt-20261223-201500.vcd");
  EXPECT_EQ(NumberedName("lpt-20261223-201500", ".vcd", 2), "lpt-20261223-201500-2.vcd");
  EXPECT_EQ(NumberedName("out/lpt-x", ".png", 12), "out/lpt-x-12.png");
}

struct TakenCase {
  const char* what;
  std::vector<std::string> taken;  // names that exist before the write
  std::string expected;
};

class NewFileTaken : public ::testing::TestWithParam<TakenCase> {};

// The first free number is taken, and the other files are left as they were.
TEST_P(NewFileTaken, TakesTheFirstFreeNumber) {
  TempDirectory dir;
  for (const std::string& name : GetParam().taken) WriteWholeFile(name, Bytes("old " + name));
  const NewFile file = WriteNewFile("lpt-1", ".vcd", Bytes("new"));
  ASSERT_EQ(ErrnoOf(file.written), 0) << GetParam().what;
  EXPECT_EQ(file.path, GetParam().expected);
  EXPECT_EQ(ReadWholeFile(file.path), Bytes("new"));
  for (const std::string& name : GetParam().taken) EXPECT_EQ(ReadWholeFile(name), Bytes("old " + name));
  // Only the files named: no temporary file beside them.
  EXPECT_EQ(DirectoryNames().size(), GetParam().taken.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    , NewFileTaken,
    ::testing::Values(TakenCase{"nothing there", {}, "lpt-1.vcd"},
                      TakenCase{"the plain name taken", {"lpt-1.vcd"}, "lpt-1-2.vcd"},
                      TakenCase{"a run taken", {"lpt-1.vcd", "lpt-1-2.vcd", "lpt-1-3.vcd"}, "lpt-1-4.vcd"},
                      // A gap is filled: the first free number, not one past the highest.
                      TakenCase{"a gap", {"lpt-1.vcd", "lpt-1-3.vcd"}, "lpt-1-2.vcd"},
                      // Another extension or a similar stem does not take the name.
                      TakenCase{"other names", {"lpt-1.png", "lpt-10.vcd", "LPT-1.VCD"}, "lpt-1.vcd"}),
    NameFrom<&TakenCase::what>{});

TEST(NewFile, HasTheOrdinaryPermissionsOfANewFile) {
  TempDirectory dir;
  const mode_t previous = umask(022);
  const NewFile file = WriteNewFile("lpt-1", ".png", Bytes("x"));
  umask(previous);
  ASSERT_EQ(ErrnoOf(file.written), 0);
  struct stat info {};
  ASSERT_EQ(stat(file.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(NewFile, AFullDiskLeavesNothingBehind) {
  TempDirectory dir;
  WriteWholeFile("lpt-1.vcd", Bytes("kept"));
  NewFile file;
  {
    FileSizeLimit full(16);
    file = WriteNewFile("lpt-1", ".vcd", std::vector<uint8_t>(4096, 'v'));
  }
  EXPECT_EQ(ErrnoOf(file.written), EFBIG);
  EXPECT_TRUE(file.path.empty());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"lpt-1.vcd"});
  EXPECT_EQ(ReadWholeFile("lpt-1.vcd"), Bytes("kept"));
}

TEST(NewFile, AMissingDirectoryIsTheErrorOfTheFirstStep) {
  TempDirectory dir;
  const NewFile file = WriteNewFile("no-such-dir/lpt-1", ".vcd", Bytes("x"));
  EXPECT_EQ(ErrnoOf(file.written), ENOENT);
  EXPECT_TRUE(file.path.empty());
}

TEST(NewFile, WritersRacingForOneStemEachGetANameOfTheirOwn) {
  // As two analysers in one directory, pressing F12 in the same second: a name that is looked at
  // first and claimed after would be given twice now and then, and one dump would replace another.
  TempDirectory dir;
  constexpr int kWriters = 8, kEach = 25;
  std::vector<std::vector<NewFile>> results(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w, &results] {
      for (int i = 0; i < kEach; ++i)
        results[w].push_back(WriteNewFile("lpt-race", ".vcd", Bytes("writer " + std::to_string(w) + " file " + std::to_string(i))));
    });
  }
  for (std::thread& t : writers) t.join();

  std::set<std::string> names;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEach; ++i) {
      const NewFile& f = results[w][i];
      ASSERT_EQ(ErrnoOf(f.written), 0);
      EXPECT_TRUE(names.insert(f.path).second) << f.path << " was given twice";
      EXPECT_EQ(ReadWholeFile(f.path), Bytes("writer " + std::to_string(w) + " file " + std::to_string(i))) << f.path;
    }
  }
  EXPECT_EQ(DirectoryNames().size(), static_cast<size_t>(kWriters * kEach));
  EXPECT_EQ(names.count("lpt-race.vcd"), 1u);
  EXPECT_EQ(names.count("lpt-race-" + std::to_string(kWriters * kEach) + ".vcd"), 1u);
}

}  // namespace
