#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "recording/capture_export.h"
#include "support/errno_of.h"
#include "support/file_size_limit.h"
#include "support/session.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// The status register's bits behind the four wires, by the names a dump gives them.
const std::map<std::string, int> kBitOfLine = {{"select", 4}, {"paper_end", 5}, {"ack", 6}, {"busy_raw", 7}};

// One level a dump sets: at which sample, which status bit, high or low.
using Level = std::tuple<int64_t, int, char>;

// What a dump of samples `periodPs` apart says of the four lines, read by its own header (its
// wires' codes and names, its time unit): the levels of $dumpvars at time 0 and every change after
// it, the gap wire left out, each at the sample its time stamp names (which lies within 5 % of a
// period of that sample's time).
std::vector<Level> LevelsIn(const std::string& vcd, int64_t periodPs) {
  std::istringstream in(vcd);
  std::map<char, int> bitOfCode;
  int64_t unitPs = 0;
  std::string token;
  while (in >> token && token != "$enddefinitions") {
    if (token == "$var") {
      std::string kind, width, code, name;
      in >> kind >> width >> code >> name;
      if (const auto line = kBitOfLine.find(name); line != kBitOfLine.end()) bitOfCode[code[0]] = line->second;
    } else if (token == "$timescale") {
      std::string number, unit;
      in >> number >> unit;
      const std::map<std::string, int64_t> psOf = {{"ps", 1}, {"ns", 1000}, {"us", 1000000}, {"ms", 1000000000}};
      unitPs = std::stoll(number) * psOf.at(unit);
    }
  }
  EXPECT_EQ(bitOfCode.size(), 4u) << "a wire for each line";
  EXPECT_NE(unitPs, 0) << "a time unit";
  std::vector<Level> levels;
  int64_t sample = 0;
  while (in >> token) {
    if (token[0] == '#') {
      const int64_t time = std::stoll(token.substr(1)) * unitPs;
      sample = (time + periodPs / 2) / periodPs;
      EXPECT_LE(std::abs(time - sample * periodPs), periodPs / 20) << token << ": between two samples";
    } else if ((token[0] == '0' || token[0] == '1') && bitOfCode.count(token[1])) {
      levels.emplace_back(sample, bitOfCode[token[1]], token[0]);
    }
  }
  std::sort(levels.begin(), levels.end());
  return levels;
}

// The levels a dump of these samples must show: each line's at sample 0, then each line that
// changes at the sample where it changes.
std::vector<Level> LevelsOf(const uint8_t* samples) {
  std::vector<Level> levels;
  for (uint32_t n = 0; n < kSampleCount; ++n) {
    for (int bit = 4; bit < 8; ++bit) {
      const int level = samples[n] >> bit & 1;
      if (n == 0 || level != (samples[n - 1] >> bit & 1))
        levels.emplace_back(int64_t{n}, bit, static_cast<char>('0' + level));
    }
  }
  std::sort(levels.begin(), levels.end());
  return levels;
}


// A machine whose capture buffer is allocated and filled, with the current directory in a
// scratch directory where F12 writes.
class CaptureExport : public ::testing::Test {
 protected:
  void SetUp() override {
    Analyzer& a = s_.analyzer;
    // Adding 15 before the division rounds up to whole 16-byte paragraphs, so a size that is no
    // multiple of 16 still fits.
    a.captureBufferSegment = s_.pc.memory.AllocateParagraphs((kCaptureBufferBytes + 15) / 16);
    uint8_t* image = a.CaptureImage();
    // The upper nibble steps every 61 bytes and the low one runs from 0 to 6: byte 61 is 1 * 16 +
    // 5 = 0x15. Levels thus change often enough for a dump of real size.
    for (uint32_t i = 0; i < kCaptureImageBytes; ++i) image[i] = static_cast<uint8_t>((i / 61) * 16 + i % 7);
    a.imageHoldsCapture = true;  // as a loaded recording
    a.state.timePerSample = Duration::Microseconds(2);
    // Something on the screen that F12 must leave alone.
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) s_.pc.screen.SetPixel(x, y, static_cast<uint8_t>((x ^ y) & 15));
    InstallCaptureExport(a);
  }
  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> FilesHere() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The key is due at the current instant and Service delivers it at once, so the file and the
  // notice can be checked as soon as this returns.
  void PressF12() {
    s_.host.KeyAt(s_.host.NowNs(), Key{0, ScanCode::kF12});
    s_.host.Service();
  }

  // The order of these members matters: dir_ is initialised from temp_, and s_ as the last one is
  // destroyed before the directory goes.
  TempDirectory temp_;  // this test's own, the current directory while it runs
  const fs::path dir_ = temp_.path();
  TestSession s_;
};

TEST_F(CaptureExport, F12WritesTheImageWithTheCurrentPeriodAndLeavesScreenAndKeysAlone) {
  const std::vector<uint8_t> screenBefore(s_.pc.screen.Data(), s_.pc.screen.Data() + kScreenWidth * kScreenHeight);
  s_.analyzer.state.timePerSample = Duration::Microseconds(7854);
  PressF12();

  ASSERT_EQ(FilesHere(), std::vector<std::string>{"lpt-20261222-120000.vcd"});
  const std::string vcd = Contents(dir_ / "lpt-20261222-120000.vcd");
  EXPECT_EQ(LevelsIn(vcd, 7854000000), LevelsOf(s_.analyzer.CaptureImage() + kFirstSampleOffset))
      << "every change of the image's samples, at 7.854 ms a sample";
  EXPECT_NE(vcd.find("one sample every 7.854 ms (as given)"), std::string::npos);
  EXPECT_NE(vcd.find("$date\n   2026-12-22 12:00:00\n$end"), std::string::npos) << "the moment of the press";
  EXPECT_EQ(s_.pc.keyboard.Pending(), 0u) << "F12 must not reach the program";
  ASSERT_EQ(s_.host.notices.size(), 1u);
  EXPECT_EQ(s_.host.notices[0].text, "lpt-20261222-120000.vcd geschrieben");
  EXPECT_TRUE(std::equal(screenBefore.begin(), screenBefore.end(), s_.pc.screen.Data()));
}

// The advances add up: 12:00:00, then 12:00:59, then twelve hours on 00:00:59 of the next day, and
// one second later 00:01:00.
TEST_F(CaptureExport, EachPressIsNamedAfterItsTimeAndUsesThePeriodOfThatMoment) {
  struct Case {
    uint64_t advanceNs;
    int64_t timePerSampleNs;
    const char* name;
    const char* period;
  } cases[] = {
      {0, 2000, "lpt-20261222-120000.vcd", "one sample every 2 us (as given)"},
      {59 * HeadlessHost::kSecond, 10200000, "lpt-20261222-120059.vcd", "one sample every 10.2 ms (as given)"},
      {12 * 3600 * HeadlessHost::kSecond, 1371, "lpt-20261223-000059.vcd", "one sample every 1.371 us (as given)"},
      // No time per sample at all: the dump still needs a unit of time.
      {HeadlessHost::kSecond, 0, "lpt-20261223-000100.vcd", "one sample every 1 us (as given)"},
  };
  // Lies beyond the 12 h 1 min that the advances add up to.
  s_.host.deadlineNs = 24 * 3600 * HeadlessHost::kSecond;
  for (const Case& c : cases) {
    s_.host.Advance(c.advanceNs);
    s_.analyzer.state.timePerSample = Duration::Nanoseconds(c.timePerSampleNs);
    PressF12();
    EXPECT_NE(Contents(dir_ / c.name).find(c.period), std::string::npos) << c.name;
  }
  EXPECT_EQ(FilesHere().size(), 4u);
}

TEST_F(CaptureExport, PressesWithinOneSecondEachGetAFileOfTheirOwnAndTheTitleNamesIt) {
  // Between the presses the capture changes, as after a START: each file keeps its own image.
  const char* names[] = {"lpt-20261222-120000.vcd", "lpt-20261222-120000-2.vcd", "lpt-20261222-120000-3.vcd"};
  std::vector<std::vector<Level>> expected;
  for (const char* name : names) {
    PressF12();
    expected.push_back(LevelsOf(s_.analyzer.CaptureImage() + kFirstSampleOffset));
    ASSERT_FALSE(s_.host.notices.empty());
    EXPECT_EQ(s_.host.notices.back().text, std::string(name) + " geschrieben");
    s_.analyzer.CaptureImage()[kFirstSampleOffset] ^= 0x10;
    s_.host.Advance(300 * HeadlessHost::kMs);
  }
  std::vector<std::string> sorted(std::begin(names), std::end(names));
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(FilesHere(), sorted);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(LevelsIn(Contents(dir_ / names[i]), 2000000), expected[i]) << names[i];
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_EQ(s_.host.notices.size(), 3u);
}

TEST_F(CaptureExport, ANameTakenByAnythingIsLeftAloneAndTheNextNumberUsed) {
  // Another program's file, a directory, and a dangling symbolic link all hold a name.
  { std::ofstream(dir_ / "lpt-20261222-120000.vcd") << "someone else's"; }
  fs::create_directories(dir_ / "lpt-20261222-120000-2.vcd");
  fs::create_symlink("nowhere", dir_ / "lpt-20261222-120000-3.vcd");
  const NewFile file = ExportCapture(s_.analyzer);
  EXPECT_EQ(file.written, Result<void>());
  EXPECT_EQ(file.path, "lpt-20261222-120000-4.vcd");
  EXPECT_EQ(Contents(dir_ / "lpt-20261222-120000.vcd"), "someone else's");
  EXPECT_TRUE(fs::is_directory(dir_ / "lpt-20261222-120000-2.vcd"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "lpt-20261222-120000-3.vcd"));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(FilesHere().size(), 4u) << "no temporary file left behind";
}

// Before any capture was taken or loaded the image is the zero fill of start-up, which nothing
// ever read: F12 writes nothing and the title says why.
TEST_F(CaptureExport, WithoutACaptureTakenOrLoadedNothingIsWritten) {
  // The fixture's image is full of data, so the refusal has to come from this flag and not from
  // the bytes.
  s_.analyzer.imageHoldsCapture = false;
  PressF12();
  EXPECT_TRUE(FilesHere().empty());
  ASSERT_EQ(s_.host.notices.size(), 1u);
  EXPECT_EQ(s_.host.notices[0].text,
            "lpt-20261222-120000.vcd nicht geschrieben: noch keine Aufnahme in diesem Lauf (START, TRIGG oder LOAD)");
}

TEST_F(CaptureExport, AFileSizeLimitIsToldInTheTitleAndLeavesNoFile) {
  const std::vector<uint8_t> screenBefore(s_.pc.screen.Data(), s_.pc.screen.Data() + kScreenWidth * kScreenHeight);
  NewFile file;
  {
    FileSizeLimit full(4096);  // far below the dump's size
    file = ExportCapture(s_.analyzer);
  }
  EXPECT_EQ(ErrnoOf(file.written), EFBIG);
  ASSERT_EQ(s_.host.notices.size(), 1u);
  EXPECT_EQ(s_.host.notices[0].text, "lpt-20261222-120000.vcd nicht geschrieben: Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)");
  EXPECT_TRUE(FilesHere().empty()) << "no temporary file left behind";
  EXPECT_TRUE(std::equal(screenBefore.begin(), screenBefore.end(), s_.pc.screen.Data())) << "the screen is the analyser's";
}

}  // namespace
