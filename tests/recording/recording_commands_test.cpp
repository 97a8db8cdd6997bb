/*
 * Drives the SAVE, LOAD and DIR commands on a headless machine and checks what they leave on the
 * screen, in the title line, in the capture image and on disk. A test prepares the image and the
 * files, queues a whole keyboard script and runs one command to its end, and only then looks at
 * the results. SAVE writes its note into the image before the file, so tests compare the image as
 * well as the file. The fixture's analyzer state is shared by the commands of one test, so a test
 * that runs several resets what it compares. Plain tests beside these cover upper-casing, number
 * grouping and the listing's layout.
 */
#include "recording/recording_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "recording/recording_file.h"
#include "support/case_names.h"
#include "support/screen_session.h"
#include "support/screen_text.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

namespace {

// The bytes 13 * i alone repeat every 256, so i >> 9 adds one per 512-byte block and a shifted
// copy shows up. With seed 1, byte 0 is 1, byte 1 is 14 and byte 512 is 2 (6656 + 1 + 1, modulo
// 256). Two different seeds give images that differ in every byte.
std::vector<uint8_t> Pattern(uint8_t seed) {
  std::vector<uint8_t> image(kRecordingImageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
  return image;
}

// A command run on the headless machine in a fresh current directory, with the byte-access
// segment on the image as the redraw before every command leaves it.
class RecordingCommandTest : public ::testing::Test {
 protected:
  // Start values no command here should produce by itself: ExpectViewUnchanged and the title
  // checks compare with these same literals, so change them together. imageHoldsCapture has to be
  // true, or SAVE refuses before it asks for a name.
  void SetUp() override {
    memory.SetByteAccessSegment(a.captureBufferSegment);
    a.state.titleLine = "Titel vorher";
    a.state.viewStart = 1234;
    a.state.stride = 4;
    a.state.markerSlot = 77;
    a.imageHoldsCapture = true;  // as the start-up's capture leaves it
  }
  // The keys are queued before the command starts, because the command returns only when it has
  // finished. The script must therefore answer every prompt in order, each answer ended by \r.
  void Run(void (*command)(Analyzer&), const std::string& keys) {
    session.host.TypeAt(session.host.NowNs(), keys);
    command(a);
  }
  // Returns a copy, so an image taken before a command can be compared with the one after it.
  std::vector<uint8_t> Image() {
    const uint8_t* p = a.CaptureImage();
    return std::vector<uint8_t>(p, p + kRecordingImageBytes);
  }
  // Writes straight into the machine's memory with no length check: pass at most
  // kRecordingImageBytes bytes. A shorter vector leaves the rest of the image as it was.
  void SetImage(const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), a.CaptureImage());
  }
  // Rows and columns count from 1 and both ends are included: Row(15, 6, 26) gives 21 characters.
  std::string Row(int row, int first = 1, int last = 80) {
    return ScreenText(session.pc.screen, row, first, last);
  }
  void ExpectViewUnchanged() {
    EXPECT_EQ(a.state.viewStart, 1234);
    EXPECT_EQ(a.state.stride, 4);
    EXPECT_EQ(a.state.markerSlot, 77);
  }

  // Declaration order matters: the directory exists before the session is built and outlives it,
  // and the two references below bind to parts of the session.
  TempDirectory dir;
  ScreenSession session;
  Analyzer& a = session.analyzer;
  ConventionalMemory& memory = session.pc.memory;
};

// All 256 byte values go through in one string, so a letter mapped beyond the listed ones fails as
// surely as one that is missed.
TEST(UpperCaseText, MapsAsciiLettersAndSevenCodePageLettersOnly) {
  std::string all, expected;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    expected += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
  }
  const std::pair<uint8_t, uint8_t> accented[] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                                                  {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80}};
  // The string was built in byte order, so a byte's value is also its index. The pairs are
  // unsigned to keep values from 0x80 up from becoming negative indices.
  for (const auto& [lower, upper] : accented) expected[lower] = static_cast<char>(upper);
  EXPECT_EQ(UpperCaseText(all), expected);
  EXPECT_EQ(UpperCaseText("m\x81ll.log"), "M\x9ALL.LOG");
}

// --- SAVE --------------------------------------------------------------------------------------

struct SaveNameCase {
  const char* what;
  const char* typed;
  const char* message;  // "" when the name is accepted
};

// GoogleTest prints a failing parameter through this; without it the struct would appear as raw
// bytes.
void PrintTo(const SaveNameCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class SaveNameTest : public RecordingCommandTest, public ::testing::WithParamInterface<SaveNameCase> {};

// The note is typed in every case. When the name is refused, the checks show that it reaches
// neither the title, the image nor a file.
TEST_P(SaveNameTest, NameOfOneToEightCharactersIsAccepted) {
  const SaveNameCase c = GetParam();
  const std::vector<uint8_t> before = Image();
  Run(SaveCommand, std::string(c.typed) + "\rNotiz\r");
  if (*c.message) {
    EXPECT_EQ(Row(15, 6, 26), "Dateiname (1..8):  ? ");
    EXPECT_EQ(Row(16, 1, 10), c.message);  // the row below the typed line
    EXPECT_EQ(a.state.titleLine, "Titel vorher");
    EXPECT_EQ(Image(), before);
    EXPECT_TRUE(DirectoryNames().empty());
    // The message is held for about three seconds. The bound is on the host's clock itself, with
    // no start time subtracted, and allows 60 ms less: 2.94 s.
    EXPECT_GE(session.host.NowNs(), 3 * HeadlessHost::kSecond - 60 * HeadlessHost::kMs);
  } else {
    // The note prompt has taken the place of the name prompt in the same row.
    EXPECT_EQ(Row(15, 6, 26), "Hinweistext:  ? Notiz");
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{std::string(c.typed) + ".log"});
    EXPECT_EQ(a.state.titleLine, std::string(c.typed) + ".log  >>>  Notiz" + std::string(55, ' '));
  }
}

// Both ends of the range 1 to 8 and the first length beyond it. Blanks alone count as no name,
// hence "zu kurz" for three of them.
INSTANTIATE_TEST_SUITE_P(, SaveNameTest,
                         ::testing::Values(SaveNameCase{"EightCharacters", "abcdefgh", ""},
                                           SaveNameCase{"OneCharacter", "x", ""},
                                           SaveNameCase{"NineCharacters", "abcdefghi", "zu lang !!"},
                                           SaveNameCase{"Empty", "", "zu kurz !!"},
                                           SaveNameCase{"OnlyBlanks", "   ", "zu kurz !!"}),
                         NameFrom<&SaveNameCase::what>{});

struct NoteCase {
  const char* what;
  const char* typed;
  std::string stored;  // the 60 note characters
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class SaveNoteTest : public RecordingCommandTest, public ::testing::WithParamInterface<NoteCase> {};

// The note is cut or filled to sixty characters and written over the first samples.
TEST_P(SaveNoteTest, NoteIsCutOrFilledToSixty) {
  const NoteCase c = GetParam();
  ASSERT_EQ(c.stored.size(), 60u);
  const std::vector<uint8_t> before = Pattern(1);
  SetImage(before);
  Run(SaveCommand, std::string("test\r") + c.typed + "\r");
  // Only the first typed character is compared, so one column range fits every case: 16 characters
  // of prompt and one of input.
  EXPECT_EQ(Row(15, 6, 22), "Hinweistext:  ? " + std::string(c.typed).substr(0, 1));
  EXPECT_EQ(a.state.titleLine, "test.log  >>>  " + c.stored);
  std::vector<uint8_t> expected = before;
  // Offset 0 becomes a blank and the note fills offsets 1 to 60; from offset 61 on the samples
  // must be untouched.
  expected[0] = ' ';
  std::copy(c.stored.begin(), c.stored.end(), expected.begin() + 1);
  EXPECT_EQ(Image(), expected);
  const std::vector<uint8_t> file = ReadWholeFile("test.log");
  // 7 bytes of header, 65000 of image and one closing byte.
  ASSERT_EQ(file.size(), 65008u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 7));
  ExpectViewUnchanged();
}

// The input line is split at commas: an unquoted comma ends the note, so "Takt, Daten" keeps 4
// characters and gets 56 blanks. Quotes keep the comma and are themselves dropped, which leaves 11
// characters and 49 blanks.
INSTANTIATE_TEST_SUITE_P(
    , SaveNoteTest,
    ::testing::Values(NoteCase{"Short", "Hallo", "Hallo" + std::string(55, ' ')},
                      NoteCase{"SeventyCharacters",
                               "0123456789012345678901234567890123456789012345678901234567890123456789",
                               "012345678901234567890123456789012345678901234567890123456789"},
                      NoteCase{"CommaEndsIt", "Takt, Daten", "Takt" + std::string(56, ' ')},
                      NoteCase{"QuotedComma", "\"Takt, Daten\"", "Takt, Daten" + std::string(49, ' ')}),
    NameFrom<&NoteCase::what>{});

TEST_F(RecordingCommandTest, SaveThenLoadFindsTheLowerCaseFileAndRestoresImageAndNote) {
  const std::vector<uint8_t> captured = Pattern(3);
  SetImage(captured);
  Run(SaveCommand, "test\rZwei Kan\xC3\xA4le\r");  // "Zwei Kanäle"
  ASSERT_EQ(DirectoryNames(), std::vector<std::string>{"test.log"});
  const std::vector<uint8_t> saved = Image();

  // Overwriting the image and the note text makes sure that what is checked below came from the
  // file: the title must show the loaded bytes, not "vom Redraw".
  SetImage(Pattern(8));
  a.state.noteText = "vom Redraw";
  Run(LoadCommand, "test\r");
  EXPECT_EQ(Row(15, 6, 41), "Dateiname (1..8, ohne Ext.):  ? test");
  EXPECT_EQ(a.state.fileName, "TEST.LOG");
  // The letter typed as two UTF-8 bytes is stored as the single byte 0x84, so it takes one of the
  // sixty note places.
  EXPECT_EQ(std::string(a.CaptureImage(), a.CaptureImage() + 12), " Zwei Kan\x84le");
  EXPECT_EQ(Image(), saved);
  // Offsets 0..60 hold the blank and the note; samples 0..44 (offsets 16..60) show those bytes.
  EXPECT_EQ(Image()[0], ' ');
  EXPECT_EQ(std::string(saved.begin() + 16, saved.begin() + 61),
            std::string(a.CaptureImage() + 16, a.CaptureImage() + 61));
  // SAVE costs the capture its first 61 bytes and nothing more.
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 61, saved.end()),
            std::vector<uint8_t>(captured.begin() + 61, captured.end()));
  EXPECT_EQ(a.state.titleLine.substr(0, 14), "TEST.LOG >>>  ");
  // 14 characters of name and arrows, then the first 50 image bytes, the leading blank included.
  EXPECT_EQ(a.state.titleLine.size(), 64u);
  EXPECT_EQ(a.state.titleLine.substr(14), std::string(a.CaptureImage(), a.CaptureImage() + 50));
  ExpectViewUnchanged();
}

// The typed name alone would make a second file, test.log, on a file system that tells case apart.
// SAVE has to find TEST.LOG, replace its content and keep its spelling.
TEST_F(RecordingCommandTest, SaveReplacesTheExistingFileWhateverItsCase) {
  WriteWholeFile("TEST.LOG", EncodeRecording(Pattern(1).data(), 1));
  SetImage(Pattern(2));
  Run(SaveCommand, "test\rneu\r");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"TEST.LOG"});
  const std::vector<uint8_t> file = ReadWholeFile("TEST.LOG");
  EXPECT_TRUE(std::equal(file.begin() + 7, file.end() - 1, a.CaptureImage()));
}

TEST_F(RecordingCommandTest, SaveThatCannotWriteReportsAndKeepsOldFileAndCapture) {
  SetImage(Pattern(1));
  Run(SaveCommand, "keep\ralt\r");
  const std::vector<uint8_t> old = ReadWholeFile("keep.log");
  ASSERT_EQ(old.size(), 65008u);
  // The first SAVE set the title, so it is put back to show that the failing one leaves it alone.
  a.state.titleLine = "Titel vorher";
  SetImage(Pattern(2));
  {
    // 20000 bytes are fewer than the 65008 needed, so the write fails partway. The old file must
    // survive whole and no partial file may stay beside it. The braces confine the limit to this
    // one command.
    FileSizeLimit limit(20000);
    Run(SaveCommand, "keep\rneu\r");  // returns: the program goes on
  }
  EXPECT_EQ(Row(16, 1, 34), "Fehler 61: Datei nicht geschrieben");
  EXPECT_EQ(a.state.titleLine, "Titel vorher");
  EXPECT_EQ(ReadWholeFile("keep.log"), old);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.log"});
  // The capture is still there, with the note written into it.
  std::vector<uint8_t> expected = Pattern(2);
  const std::string note = " neu" + std::string(57, ' ');
  std::copy(note.begin(), note.end(), expected.begin());
  EXPECT_EQ(Image(), expected);
}

TEST_F(RecordingCommandTest, SaveIntoAMissingDirectoryReportsPathNotFound) {
  // Seven characters with the slash, so the name passes the length check and the failure comes
  // from the directory.
  Run(SaveCommand, "nodir/x\rnotiz\r");
  EXPECT_EQ(Row(16, 1, 34), "Fehler 76: Datei nicht geschrieben");
  EXPECT_EQ(a.state.titleLine, "Titel vorher");
}

// Before any capture was read (start-up's left, or the port failing from its first read) the
// image holds nothing read from anywhere: SAVE writes no file of it and says so, as F12 does.
TEST_F(RecordingCommandTest, SaveWithoutACaptureWritesNothingAndSaysSo) {
  a.imageHoldsCapture = false;
  Run(SaveCommand, "empt\rnotiz\r");
  EXPECT_EQ(Row(15, 6, 64), "noch keine Aufnahme in diesem Lauf (START, TRIGG oder LOAD)");
  EXPECT_TRUE(DirectoryNames().empty());
  EXPECT_EQ(a.state.titleLine, "Titel vorher");
  // Once a capture is there, the same SAVE writes it.
  a.imageHoldsCapture = true;
  Run(SaveCommand, "empt\rnotiz\r");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"empt.log"});
}

// --- LOAD --------------------------------------------------------------------------------------

struct LoadNameCase {
  const char* what;
  const char* typed;
  const char* title;  // "" when the file is loaded
  // The upper-cased name with .LOG added; it is set even when nothing is loaded.
  const char* fileName;
};

void PrintTo(const LoadNameCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class LoadNameTest : public RecordingCommandTest, public ::testing::WithParamInterface<LoadNameCase> {
 protected:
  // The base class must run first, since it prepares the state that the checks compare with.
  // SUB/TEST.LOG and the directory DIRNAME.LOG are traps: both names exist, yet neither may be
  // loaded.
  void SetUp() override {
    RecordingCommandTest::SetUp();
    recording = Pattern(6);
    WriteWholeFile("test.log", EncodeRecording(recording.data(), 0x2000));
    // Directory names are taken as they stand: the upper-case name typed for LOAD reaches "SUB".
    std::filesystem::create_directory("SUB");
    WriteWholeFile("SUB/TEST.LOG", EncodeRecording(recording.data(), 0x2000));
    std::filesystem::create_directory("DIRNAME.LOG");
  }
  std::vector<uint8_t> recording;
};

TEST_P(LoadNameTest, OnlyTheExactNameOfAFileHereIsLoaded) {
  const LoadNameCase c = GetParam();
  const std::vector<uint8_t> before = Pattern(1);
  SetImage(before);
  Run(LoadCommand, std::string(c.typed) + "\r");
  EXPECT_EQ(a.state.fileName, c.fileName);
  if (*c.title) {
    EXPECT_EQ(a.state.titleLine, c.title);
    EXPECT_EQ(Image(), before);
  } else {
    EXPECT_EQ(Image(), recording);
    EXPECT_EQ(a.state.titleLine,
              std::string(c.fileName) + " >>>  " + std::string(recording.begin(), recording.begin() + 50));
  }
  ExpectViewUnchanged();
}

// "te*" and "t?st" would match test.log if wildcards were expanded. Nine characters are the one
// refusal that keeps the old title, because its message goes to the screen instead.
INSTANTIATE_TEST_SUITE_P(
    , LoadNameTest,
    ::testing::Values(LoadNameCase{"LowerCase", "test", "", "TEST.LOG"},  // test.log on disk
                      LoadNameCase{"MixedCase", "TeSt", "", "TEST.LOG"},
                      LoadNameCase{"Missing", "missing", "Datei nicht da!", "MISSING.LOG"},
                      LoadNameCase{"Star", "te*", "Datei nicht da!", "TE*.LOG"},
                      LoadNameCase{"QuestionMark", "t?st", "Datei nicht da!", "T?ST.LOG"},
                      LoadNameCase{"Subdirectory", "sub/test", "Datei nicht da!", "SUB/TEST.LOG"},
                      LoadNameCase{"TrailingBlank", "test ", "Datei nicht da!", "TEST .LOG"},
                      LoadNameCase{"Directory", "dirname", "Datei nicht da!", "DIRNAME.LOG"},
                      LoadNameCase{"Empty", "", "Datei nicht da!", ".LOG"},
                      LoadNameCase{"DriveLetter", "c:test", "Datei nicht da!", "C:TEST.LOG"},
                      LoadNameCase{"EightCharacters", "abcdefgh", "Datei nicht da!", "ABCDEFGH.LOG"},
                      LoadNameCase{"NineCharacters", "abcdefghi", "Titel vorher", "ABCDEFGHI.LOG"}),
    NameFrom<&LoadNameCase::what>{});

TEST_F(RecordingCommandTest, LoadOfANameTooLongSaysSoBelowTheTypedLine) {
  Run(LoadCommand, "abcdefghi\r");
  EXPECT_EQ(Row(16, 1, 10), "zu lang !!");
  EXPECT_EQ(a.state.titleLine, "Titel vorher");
}

TEST_F(RecordingCommandTest, LoadOfAFileThatIsNoRecordingReportsAndChangesNothing) {
  // Two ways to be no recording: the first file has enough bytes but does not begin with 0xFD, the
  // second begins with it but ends inside the 7-byte header.
  WriteWholeFile("BAD.LOG", std::vector<uint8_t>(100, 0x41));
  WriteWholeFile("SHORT.LOG", {0xFD, 0, 0});
  const std::vector<uint8_t> before = Pattern(2);
  for (const char* name : {"bad", "short"}) {
    SetImage(before);
    Run(LoadCommand, std::string(name) + "\r");
    EXPECT_EQ(Row(16, 1, 29), "Fehler 54: keine Aufzeichnung") << name;
    EXPECT_EQ(a.state.titleLine, "Titel vorher") << name;
    EXPECT_EQ(Image(), before) << name;
    ExpectViewUnchanged();
  }
}

// A recording shorter than its length field, after a capture: the screen and F12 then show the
// file's samples and zeros, as --vcd converts it, and the window's title says what it lacked.
TEST_F(RecordingCommandTest, LoadOfAShortRecordingReplacesTheWholeCaptureAndSaysWhatItLacked) {
  // The 7-byte header, then 1000 bytes of 0xF0.
  std::vector<uint8_t> file(7 + 1000, 0xF0);
  // The last two bytes are the length, low byte first: 0xE8, 0xFD is 0xFDE8, or 65000, while only
  // 1000 bytes follow.
  const uint8_t header[] = {0xFD, 0x00, 0x10, 0x00, 0x00, 0xE8, 0xFD};
  std::copy(std::begin(header), std::end(header), file.begin());
  WriteWholeFile("KURZ.LOG", file);
  SetImage(Pattern(2));
  Run(LoadCommand, "kurz\r");
  // Zeros from offset 1000 on: nothing of the earlier capture may remain behind the loaded
  // samples.
  std::vector<uint8_t> expected(kRecordingImageBytes, 0);
  std::fill(expected.begin(), expected.begin() + 1000, 0xF0);
  EXPECT_EQ(Image(), expected);
  EXPECT_EQ(a.state.titleLine.substr(0, 14), "KURZ.LOG >>>  ");
  ASSERT_FALSE(session.host.notices.empty());
  // Both counts include the header: 7 + 1000 bytes present, 7 + 65000 announced.
  EXPECT_EQ(session.host.notices.back().text,
            "KURZ.LOG: kürzer als sein Kopf angibt, 1.007 von 65.007 Bytes; die fehlenden Abtastwerte sind 0");
}

// A missing directory is an error on the screen, whereas a missing file in an existing directory
// is reported in the title line.
TEST_F(RecordingCommandTest, LoadFromAMissingDirectoryReportsPathNotFound) {
  const std::vector<uint8_t> before = Pattern(2);
  SetImage(before);
  Run(LoadCommand, "nodir/x\r");
  EXPECT_EQ(Row(16, 1, 30), "Fehler 76: Datei nicht gelesen");
  EXPECT_EQ(a.state.titleLine, "Titel vorher");
  EXPECT_EQ(Image(), before);
}

// --- DIR ---------------------------------------------------------------------------------------

std::string PaddedRow(std::string text) {
  text.resize(80, ' ');
  return text;
}

// The time is local, as the listing shows it. tm counts years from 1900 and months from 0, so
// December 2026 is 126 and 11; tm_isdst of -1 lets mktime work out summer time. A failing ASSERT
// leaves only this helper, and the calling test goes on.
void SetModified(const char* path, int year, int month, int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  const std::time_t t = mktime(&local);
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
}

// Sizes end at column 26 and both totals at column 34, with 65008 + 7 giving 65.015. Years are cut
// to two digits. An empty listing has neither totals nor free space.
TEST(DirectoryListingLines, HaveTheLayoutOfTheGermanDirectoryListing) {
  DirectoryListing l;
  l.directory = "/home/mess";
  l.entries.push_back({"TEST", "LOG", 65008, 2026, 3, 7, 9, 5});
  l.entries.push_back({"A", "LOG", 7, 1999, 12, 31, 23, 59});
  l.freeBytes = 1234567890;
  const std::vector<std::string> expected = {
      " Verzeichnis von /home/mess",
      "",
      "TEST     LOG        65.008 07.03.26  09:05",
      "A        LOG             7 31.12.99  23:59",
      "        2 Datei(en)         65.015 Bytes",
      "                     1.234.567.890 Bytes frei",
  };
  EXPECT_EQ(DirectoryListingLines(l), expected);

  l.entries.clear();
  EXPECT_EQ(DirectoryListingLines(l),
            (std::vector<std::string>{" Verzeichnis von /home/mess", "", "Datei nicht gefunden"}));
}

TEST(GroupedNumber, PutsPointsBetweenGroupsOfThree) {
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(1000), "1.000");
  EXPECT_EQ(GroupedNumber(65008), "65.008");
  EXPECT_EQ(GroupedNumber(123456789), "123.456.789");
}

TEST_F(RecordingCommandTest, DirectoryListsTheRecordingFilesOnTheClearedScreen) {
  session.pc.console.Locate(10, 10);
  session.pc.console.PrintText("alter Text");
  WriteWholeFile("zwei.log", std::vector<uint8_t>(65008, 0));
  WriteWholeFile("EINS.LOG", std::vector<uint8_t>(100, 0));
  // Neither of these two may be listed: one has another extension, the other's name begins with a
  // dot.
  WriteWholeFile("andere.txt", {1});
  WriteWholeFile(".versteckt.log", {1});
  SetModified("zwei.log", 2026, 12, 22, 11, 30);
  SetModified("EINS.LOG", 2025, 1, 2, 8, 0);
  const uint64_t start = session.host.NowNs();
  DirectoryCommand(a);
  EXPECT_EQ(Row(1), PaddedRow(" Verzeichnis von " + dir.path().string()));
  EXPECT_EQ(Row(2), std::string(80, ' '));
  // Sorted by name, not by creation, and shown in upper case whatever the spelling on disk.
  EXPECT_EQ(Row(3), PaddedRow("EINS     LOG           100 02.01.25  08:00"));
  EXPECT_EQ(Row(4), PaddedRow("ZWEI     LOG        65.008 22.12.26  11:30"));
  EXPECT_EQ(Row(5), PaddedRow("        2 Datei(en)         65.108 Bytes"));
  const std::string free = Row(6);
  // The free space depends on the machine, so only the fixed text after column 34 and the presence
  // of some digit are checked.
  EXPECT_EQ(free.substr(34, 11), " Bytes frei");
  EXPECT_NE(free.find_first_of("0123456789"), std::string::npos);
  EXPECT_EQ(Row(10), std::string(80, ' '));  // the old text is gone
  EXPECT_EQ(a.state.titleLine, "Titel vorher");
  // The listing stays up for about five seconds before the command returns, measured from its
  // start.
  EXPECT_GE(session.host.NowNs() - start, 5 * HeadlessHost::kSecond - 60 * HeadlessHost::kMs);
}

TEST_F(RecordingCommandTest, DirectoryWithoutRecordingsSaysSoAndStillPauses) {
  const uint64_t start = session.host.NowNs();
  DirectoryCommand(a);
  EXPECT_EQ(Row(3, 1, 20), "Datei nicht gefunden");
  EXPECT_GE(session.host.NowNs() - start, 5 * HeadlessHost::kSecond - 60 * HeadlessHost::kMs);
}

}  // namespace
