// The one writer of temporary files: hidden beside the name it becomes, private until finished,
// gone unless it got its name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/temporary_file.h"
#include "support/errno_of.h"
#include "support/temp_directory.h"

namespace {

const std::vector<uint8_t> kData = {'d', 'a', 't', 'a'};

// Follows symbolic links and drops the file type bits. A file that can't be looked at gives 0,
// which matches none of the modes expected below, so a missing file fails the check.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(TemporaryFile, TemporaryNamesStayWithinTheLongestName) {
  EXPECT_EQ(TemporaryFile::PatternFor("dir/out.vcd"), "dir/.out.vcd.XXXXXX");
  EXPECT_EQ(TemporaryFile::PatternFor("out.vcd"), "./.out.vcd.XXXXXX");
  // The longest name that keeps its own text: the dot, 247 letters and the seven characters of
  // ".XXXXXX" make 255, the usual limit for one name in a directory. With 248 letters it would be
  // 256, so the short fixed name takes its place.
  EXPECT_EQ(TemporaryFile::PatternFor("d/" + std::string(247, 'a')), "d/." + std::string(247, 'a') + ".XXXXXX");
  EXPECT_EQ(TemporaryFile::PatternFor("d/" + std::string(248, 'a')), "d/.lpt.XXXXXX");
}

TEST(TemporaryFile, IsHiddenAndPrivateBesideItsNameAndGoesUnlessNamed) {
  TempDirectory dir;
  {
    Result<TemporaryFile> file = TemporaryFile::CreateBeside("out.vcd", "out.vcd");
    ASSERT_TRUE(file);
    const std::string path = file->Path();
    // rfind from position 0 can match only at the start, so this is a test for the prefix. The six
    // X's are replaced by characters that differ from run to run and can't be compared.
    EXPECT_EQ(path.rfind("./.out.vcd.", 0), 0u) << path;
    EXPECT_EQ(ModeOf(path), 0600u) << "nobody else reads a file before it is finished";
    EXPECT_EQ(file->Write(kData), Result<void>());
    // The listing counts names with a leading dot too; without that, the empty listing after the
    // block would prove nothing.
    EXPECT_EQ(DirectoryNames().size(), 1u);
  }
  EXPECT_TRUE(DirectoryNames().empty()) << "dropped without a name: removed";
}

TEST(TemporaryFile, ReplacesTheNameWithTheModeGiven) {
  TempDirectory dir;
  WriteWholeFile("out.vcd", {'o', 'l', 'd'});
  Result<TemporaryFile> file = TemporaryFile::CreateBeside("out.vcd", "out.vcd");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->Write(kData), Result<void>());
  // The mode is set while the file still has its temporary name, so out.vcd changes from old to
  // new in one rename and never shows the private 0600.
  ASSERT_EQ(file->Finish(0640), Result<void>());
  EXPECT_EQ(ReadWholeFile("out.vcd"), (std::vector<uint8_t>{'o', 'l', 'd'})) << "until the rename";
  ASSERT_EQ(file->Replace("out.vcd"), Result<void>());
  EXPECT_EQ(ReadWholeFile("out.vcd"), kData);
  EXPECT_EQ(ModeOf("out.vcd"), 0640u);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"out.vcd"});
}

// The owner of a replaced file: given back where the system allows it (root; anyone for his own
// user and group), with every mode bit. Where it does not (an ordinary user and another owner's
// file), the file stays the writer's without the set-ID bits that were the other owner's.
TEST(TemporaryFile, GivesTheOldOwnerWhereAllowedAndElseDropsHisSetIdBits) {
  const bool root = geteuid() == 0;
  const uid_t other = 4321;
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    uid_t expectedOwner;
    mode_t expectedMode;
  };
  // 06750 is set-user-ID (04000) and set-group-ID (02000) on top of 0750. An ordinary user can't
  // give a file to user 4321, so there 0750 is left.
  const Case cases[] = {
      {"the writer's own user and group", geteuid(), getegid(), geteuid(), 06750},
      {"another user's file", other, other, root ? other : geteuid(), root ? 06750u : 0750u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so out.vcd doesn't exist yet and the owner and mode come
    // only from the arguments of Finish.
    TempDirectory dir;
    Result<TemporaryFile> file = TemporaryFile::CreateBeside("out.vcd", "out.vcd");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Write(kData), Result<void>());
    ASSERT_EQ(file->Finish(06750, static_cast<long>(c.owner), static_cast<long>(c.group)), Result<void>())
        << "an owner not given is no failure of the write";
    ASSERT_EQ(file->Replace("out.vcd"), Result<void>());
    struct stat st {};
    ASSERT_EQ(stat("out.vcd", &st), 0);
    EXPECT_EQ(st.st_uid, c.expectedOwner);
    EXPECT_EQ(st.st_mode & 07777, c.expectedMode);
    EXPECT_EQ(ReadWholeFile("out.vcd"), kData);
  }
}

TEST(TemporaryFile, ANewNameIsNeverTakenFromAnotherFile) {
  TempDirectory dir;
  WriteWholeFile("taken.png", {'o', 'l', 'd'});
  Result<TemporaryFile> file = TemporaryFile::CreateBeside("taken.png", "taken.png");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->Write(kData), Result<void>());
  ASSERT_EQ(file->Finish(TemporaryFile::OrdinaryMode()), Result<void>());
  const Result<void> refused = file->TakeNewName("taken.png");
  EXPECT_EQ(ErrnoOf(refused), EEXIST);
  EXPECT_EQ(ReadWholeFile("taken.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // The refusal used nothing up: the same finished temporary file, data included, can still take
  // another name.
  ASSERT_EQ(file->TakeNewName("free.png"), Result<void>());
  EXPECT_EQ(ReadWholeFile("free.png"), kData);
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"free.png", "taken.png"}));
}

TEST(TemporaryFile, AMissingDirectoryFailsAtOnceNamingTheSubject) {
  TempDirectory dir;
  // The failure comes at creation, before any data is written, and carries the name asked for
  // rather than the temporary pattern.
  const Result<TemporaryFile> file = TemporaryFile::CreateBeside("nowhere/out.vcd", "nowhere/out.vcd");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.WhatFailed(), (Failure{Operation::OpenOutput, ENOENT, "nowhere/out.vcd"}));
}

}  // namespace
