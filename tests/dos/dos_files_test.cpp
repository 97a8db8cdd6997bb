/*
 * Checks how DOS names are matched to files on a case-sensitive disk: searching by pattern,
 * resolving a name to a path, and listing a directory with sizes and times. These tests share one
 * fixture whose files are written by relative name, so its temporary directory has to be the
 * current one while they run. The remaining tests need no files and check the error number tables
 * and the upper-case folding.
 */
#include "dos/dos_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <ostream>

#include "support/case_names.h"
#include "support/temp_directory.h"

namespace {

// A directory as a FAT disk and a Linux one differ on it: lower-case names, a hidden file, a
// directory with a file name, names without an 8.3 form.
class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile("test.log", {1});
    WriteWholeFile("DATA.LOG", {2});
    WriteWholeFile("noext", {3});
    WriteWholeFile(".hidden.log", {4});
    WriteWholeFile("long_name.log", {5});
    WriteWholeFile("a.b.log", {6});
    // The escape \xBC ends at the l, which is no hex digit; a letter from a to f there would be
    // read as part of it.
    WriteWholeFile("m\xC3\xBCll.log", {7});  // müll.log in UTF-8
    std::filesystem::create_directory("DIRNAME.LOG");
    std::filesystem::create_directory("sub");
    WriteWholeFile("sub/inner.log", {8});
  }
  // Constructed with the fixture and so before SetUp writes its files; it lives until the test is
  // over.
  TempDirectory dir;
};

struct MatchCase {
  const char* what;
  const char* pattern;
  const char* name;  // expected first match, "" for none
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << '"' << c.pattern << '"'; }

class FirstMatchingNameTest : public DosNamesTest, public ::testing::WithParamInterface<MatchCase> {};

// Ordinary files only, found by their short name in upper case.
TEST_P(FirstMatchingNameTest, FindsFilesByTheirShortName) {
  const MatchResult r = FirstMatchingName(GetParam().pattern, 0);
  // Finding nothing is no error: the rows that expect "" still want 0 here. Only a bad directory
  // part gives an error, as the next test shows.
  EXPECT_EQ(r.dosError, 0);
  EXPECT_EQ(r.name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    , FirstMatchingNameTest,
    ::testing::Values(MatchCase{"UpperCase", "TEST.LOG", "TEST.LOG"},  // the lower-case file on disk
                      MatchCase{"LowerCase", "test.log", "TEST.LOG"},
                      MatchCase{"MixedCase", "TeSt.LoG", "TEST.LOG"},
                      // directory order: sorted on-disk names
                      MatchCase{"StarName", "*.LOG", "DATA.LOG"},
                      MatchCase{"QuestionMark", "T?ST.LOG", "TEST.LOG"},
                      MatchCase{"StarExtension", "TEST.*", "TEST.LOG"},
                      MatchCase{"StarAfterLetters", "TE*.LOG", "TEST.LOG"},
                      MatchCase{"QuestionMarksPad", "TEST????.LO?", "TEST.LOG"},
                      // "*" admits only names without an extension
                      MatchCase{"StarAlone", "*", "NOEXT"},
                      MatchCase{"StarDotStar", "*.*", "DATA.LOG"},
                      MatchCase{"BlankPadsTheField", "TEST .LOG", "TEST.LOG"},
                      MatchCase{"LowerUmlaut", "M\x81LL.LOG", "M\x9ALL.LOG"},
                      MatchCase{"UpperUmlaut", "M\x9ALL.LOG", "M\x9ALL.LOG"},
                      MatchCase{"Directory", "DIRNAME.LOG", ""},  // directories never match
                      MatchCase{"DirectoryNoExt", "SUB", ""},
                      MatchCase{"HiddenFile", ".HIDDEN.LOG", ""},
                      MatchCase{"HiddenWithoutDot", "HIDDEN.LOG", ""},
                      MatchCase{"No83Form", "LONG_NAME.LOG", ""},
                      MatchCase{"TwoDots", "A.B.LOG", ""},
                      MatchCase{"Missing", "MISSING.LOG", ""},
                      MatchCase{"OnlyExtension", ".LOG", ""},
                      MatchCase{"EmptyPattern", "", ""},
                      MatchCase{"InSubdirectory", "sub/INNER.LOG", "INNER.LOG"},  // no directory
                      MatchCase{"StarInSubdirectory", "sub/*.LOG", "INNER.LOG"},
                      MatchCase{"DriveLetter", "C:TEST.LOG", ""}),
    NameFrom<&MatchCase::what>{});

TEST_F(DosNamesTest, SearchInAMissingDirectoryIsPathNotFound) {
  // Three ways to fail: no such directory, a directory spelled in the wrong case (the disk has
  // "sub"; only the file name is matched without regard to case), and an ordinary file used as a
  // directory.
  for (const char* pattern : {"nodir/TEST.LOG", "SUB/INNER.LOG", "test.log/X.LOG"}) {
    const MatchResult r = FirstMatchingName(pattern, 0);
    EXPECT_EQ(r.dosError, DosError::kPathNotFound) << pattern;
    EXPECT_EQ(r.name, "") << pattern;
  }
}

TEST_F(DosNamesTest, ResolvingANameFindsTheFileOnDiskWhateverItsCase) {
  // The result is the spelling on disk, not the one asked for, since opening TEST.LOG on a
  // case-sensitive disk would miss test.log.
  EXPECT_EQ(ResolveDosPath("TEST.LOG").linuxPath, "test.log");
  EXPECT_EQ(ResolveDosPath("data.log").linuxPath, "DATA.LOG");
  EXPECT_EQ(ResolveDosPath("sub/INNER.LOG").linuxPath, "sub/inner.log");
  EXPECT_EQ(ResolveDosPath("M\x9ALL.LOG").linuxPath, "m\xC3\xBCll.log");
  // No file of that name: the name as given, in UTF-8, with the padding blanks dropped.
  EXPECT_EQ(ResolveDosPath("New.log").linuxPath, "New.log");
  EXPECT_EQ(ResolveDosPath("ab  .log").linuxPath, "ab.log");
  EXPECT_EQ(ResolveDosPath("\x84.log").linuxPath, "\xC3\xA4.log");
  // A directory of that name is not the file.
  EXPECT_EQ(ResolveDosPath("dirname.log").linuxPath, "dirname.log");
  // A name without a file is still a valid result, so the error stays 0; the next test has the
  // names that are refused.
  EXPECT_EQ(ResolveDosPath("New.log").dosError, 0);
}

TEST_F(DosNamesTest, NamesWithoutShortFormOrDirectoryAreRefused) {
  // Wildcards, a second dot, eleven characters before the dot, a missing directory and an empty
  // base name. The file a.b.log does exist on the disk and is refused all the same, whereas a
  // pattern search for it merely finds nothing.
  for (const char* name : {"a*.log", "a?.log", "a.b.log", "toolongname.log", "nodir/x.log", ".x"})
    EXPECT_EQ(ResolveDosPath(name).dosError, DosError::kPathNotFound) << name;
}

TEST(DosErrors, ErrnoGivesTheProgramsNumber) {
  // Several errno values share one number, such as EACCES, EPERM and EISDIR with 75, so the number
  // cannot be turned back into an errno.
  const struct {
    int error, number;
  } cases[] = {{ENOENT, 53}, {ENOTDIR, 76}, {EMFILE, 67}, {EACCES, 75}, {EPERM, 75}, {EISDIR, 75},
               {EBADF, 51},  {ENOMEM, 7},   {ENODEV, 68}, {EXDEV, 74},  {EROFS, 70}, {EBUSY, 70},
               {ENOMEDIUM, 71}, {EIO, 57},  {ENOSPC, 61}, {EFBIG, 61},  {EDQUOT, 61}};
  for (const auto& c : cases) EXPECT_EQ(ProgramErrorFromErrno(c.error), c.number) << c.error;
}

// The position in the array is the code: code 2 must give 53 and code 3 must give 76, the same
// numbers as ENOENT and ENOTDIR above. An entry left out at the end would become 0 and fail the
// comparison.
TEST(DosErrors, ExtendedCodesGiveTheNumbersOfTheTable) {
  // Index: DOS extended error code 0..40.
  const int expected[41] = {51, 75, 53, 76, 67, 75, 51, 242, 7,  242, 242, 51, 51, 51,
                            68, 68, 75, 74, 53, 70, 68, 71,  51, 72, 51,  72, 72, 72,
                            27, 72, 72, 57, 70, 70, 75, 75,  75, 75, 75,  75, 75};
  for (int code = 0; code <= 40; ++code) EXPECT_EQ(ProgramErrorNumber(code), expected[code]) << code;
}

TEST(DosUpperCase, FoldsAsciiAndTheSevenAccentedLetters) {
  EXPECT_EQ(DosUpperCase('a'), 'A');
  EXPECT_EQ(DosUpperCase('z'), 'Z');
  EXPECT_EQ(DosUpperCase('A'), 'A');
  EXPECT_EQ(DosUpperCase('\x84'), '\x8E');
  EXPECT_EQ(DosUpperCase('\x87'), '\x80');
  EXPECT_EQ(DosUpperCase('\x91'), '\x91');  // æ is not among them
  // The character right after 'z' in ASCII, so this catches a range check that runs one too far.
  EXPECT_EQ(DosUpperCase('{'), '{');
}

TEST_F(DosNamesTest, ListingGivesTheMatchingFilesWithSizeAndLocalTime) {
  WriteWholeFile("big.log", std::vector<uint8_t>(65008, 0));
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so the 2 below must come back from the listing as
  // month 3.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;  // March
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 5;
  // Lets mktime work out whether summer time applies, so that 9:05 stays 9:05 in whatever time
  // zone the test runs.
  local.tm_isdst = -1;
  // utimensat takes the access time first and the modification time second; both get the same
  // moment.
  const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "big.log", times, 0), 0);

  const DirectoryListing l = ListDirectory("*.LOG");
  ASSERT_EQ(l.dosError, 0);
  EXPECT_EQ(l.directory, dir.path().string());
  // Must stop the test on failure, because the lines below index entries 0 to 3.
  ASSERT_EQ(l.entries.size(), 4u);  // DATA, big, müll, test; not the hidden, long, a.b, dir ones
  // DATA comes before BIG because the order is that of the names on disk, DATA.LOG and big.log,
  // not of the upper-case names reported.
  EXPECT_EQ(l.entries[0].name, "DATA");
  EXPECT_EQ(l.entries[1].name, "BIG");
  EXPECT_EQ(l.entries[1].extension, "LOG");
  EXPECT_EQ(l.entries[1].size, 65008u);
  EXPECT_EQ(l.entries[1].year, 2026);
  EXPECT_EQ(l.entries[1].month, 3);
  EXPECT_EQ(l.entries[1].day, 7);
  EXPECT_EQ(l.entries[1].hour, 9);
  EXPECT_EQ(l.entries[1].minute, 5);
  // The UTF-8 name comes back as single-byte DOS text in upper case, with the two bytes C3 BC
  // turned into the one byte 9A.
  EXPECT_EQ(l.entries[2].name, "M\x9ALL");
  EXPECT_EQ(l.entries[3].name, "TEST");
  // The amount depends on the disk the test runs on, so only zero is ruled out.
  EXPECT_GT(l.freeBytes, 0u);
}

}  // namespace
