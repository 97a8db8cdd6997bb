#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recording/vcd_writer.h"
#include "analyzer/analyzer.h"
#include "support/temp_directory.h"

namespace {

const WallTime kDate{2026, 12, 22, 9, 5, 7};

std::vector<uint8_t> ImageOf(uint8_t fill) { return std::vector<uint8_t>(kCaptureImageBytes, fill); }

uint8_t& Sample(std::vector<uint8_t>& image, uint32_t index) { return image[kFirstSampleOffset + index]; }

// Reads a dump back into the upper nibble of each sample, as a waveform viewer would: the value of
// a wire holds from its change until the next. Fails the test on anything it does not expect.
std::vector<uint8_t> ReadBack(const std::string& vcd, int64_t period, uint64_t& finalTime) {
  std::istringstream in(vcd);
  std::string token;
  while (in >> token && token != "$enddefinitions") {}
  in >> token;  // $end
  std::vector<uint8_t> samples(kSampleCount, 0);
  uint8_t value = 0;
  int64_t time = -1;
  auto fillUpTo = [&](int64_t t) {
    for (int64_t i = std::max<int64_t>(time, 0); i < t && i < kSampleCount; ++i)
      samples[static_cast<size_t>(i)] = value;
  };
  while (in >> token) {
    if (token == "$dumpvars" || token == "$end") continue;
    if (token[0] == '#') {
      const int64_t stamp = std::stoll(token.substr(1));
      EXPECT_EQ(stamp % period, 0) << "a stamp between samples: " << token;
      const int64_t t = stamp / period;
      EXPECT_GT(t, time) << "time stamps must rise";
      fillUpTo(t);
      time = t;
      continue;
    }
    EXPECT_EQ(token.size(), 2u) << token;
    EXPECT_TRUE(token[0] == '0' || token[0] == '1') << token;
    const auto line = std::find_if(std::begin(kVcdLines), std::end(kVcdLines),
                                   [&](const VcdLine& l) { return l.code == token[1]; });
    EXPECT_NE(line, std::end(kVcdLines)) << token;
    if (line == std::end(kVcdLines)) continue;
    const uint8_t mask = static_cast<uint8_t>(1u << line->bit);
    value = static_cast<uint8_t>(token[0] == '1' ? (value | mask) : (value & ~mask));
  }
  finalTime = static_cast<uint64_t>(time);
  return samples;
}

TEST(VcdWriter, SmallImageGivesHeaderInitialValuesOnlyTheChangesAndTheEnd) {
  // The note area and the bytes after the samples are full of ones: none of them may show.
  std::vector<uint8_t> image = ImageOf(0xFF);
  Sample(image, 0) = 0x5F;  // select 1, paper_end 0, ack 1, busy_raw 0; the low bits are no line
  Sample(image, 1) = 0x52;  // only the low bits change: no time stamp
  for (uint32_t i = 2; i < 1000; ++i) Sample(image, i) = 0xD0;  // busy_raw rises
  for (uint32_t i = 1000; i < kSampleCount - 1; ++i) Sample(image, i) = 0x20;  // three fall, one rises
  Sample(image, kSampleCount - 1) = 0x30;  // the very last sample

  const std::string expected =
      "$date\n   2026-12-22 09:05:07\n$end\n"
      "$version\n   lptanalyzer " LPT_VERSION "\n$end\n"
      "$comment\n   Printer status register bits 4 to 7 as read, one sample every 2 us; busy_raw is "
      "bit 7, the inverse of the Busy pin.\n$end\n"
      "$timescale 1 us $end\n"
      "$scope module lpt_status $end\n"
      "$var wire 1 ! select $end\n"
      "$var wire 1 \" paper_end $end\n"
      "$var wire 1 # ack $end\n"
      "$var wire 1 $ busy_raw $end\n"
      "$upscope $end\n"
      "$enddefinitions $end\n"
      "#0\n$dumpvars\n1!\n0\"\n1#\n0$\n$end\n"
      "#4\n1$\n"
      "#2000\n0!\n1\"\n0#\n0$\n"
      "#129790\n1!\n"
      "#129792\n";
  EXPECT_EQ(WriteVcd(image.data(), 2, kDate), expected);
}

TEST(VcdWriter, StampsAreMicrosecondsOfThePeriodInAStandardTimeScale) {
  const std::vector<uint8_t> image = ImageOf(0);
  for (int32_t period : {1, 2, 7854, 1000000}) {
    const std::string vcd = WriteVcd(image.data(), period, kDate);
    EXPECT_NE(vcd.find("\n$timescale 1 us $end\n"), std::string::npos) << period;
    EXPECT_NE(vcd.find("one sample every " + std::to_string(period) + " us;"), std::string::npos);
    // A quiet capture: the initial values and the end of the last sample, nothing between.
    const std::string end = "#" + std::to_string(uint64_t{kSampleCount} * static_cast<uint64_t>(period));
    EXPECT_NE(vcd.find("$end\n#0\n$dumpvars\n0!\n0\"\n0#\n0$\n$end\n" + end + "\n"), std::string::npos)
        << period;
  }
}

TEST(VcdWriter, ReadBackGivesEverySampleOfARandomCapture) {
  std::mt19937 random(7);
  std::vector<uint8_t> image = ImageOf(0);
  // Runs of random length, so that both single-sample pulses and long levels occur.
  for (uint32_t i = 0; i < kSampleCount;) {
    const uint8_t v = static_cast<uint8_t>(random());
    const uint32_t run = 1 + static_cast<uint32_t>(random() % 40);
    for (uint32_t k = 0; k < run && i < kSampleCount; ++k, ++i) Sample(image, i) = v;
  }
  uint64_t finalTime = 0;
  const std::vector<uint8_t> samples = ReadBack(WriteVcd(image.data(), 3, kDate), 3, finalTime);
  EXPECT_EQ(finalTime, kSampleCount);
  for (uint32_t i = 0; i < kSampleCount; ++i)
    ASSERT_EQ(samples[i], Sample(image, i) & 0xF0) << "sample " << i;
}

TEST(VcdWriter, LineTogglingEverySampleGetsAStampForEachSample) {
  std::vector<uint8_t> image = ImageOf(0);
  for (uint32_t i = 0; i < kSampleCount; ++i) Sample(image, i) = (i & 1) ? 0x40 : 0x00;
  const std::string vcd = WriteVcd(image.data(), 2, kDate);
  std::istringstream lines(vcd);
  long stamps = 0;
  for (std::string line; std::getline(lines, line);) stamps += line.starts_with('#');
  EXPECT_EQ(stamps, static_cast<long>(kSampleCount) + 1) << "#0 .. #64895 and the final stamp";
  EXPECT_NE(vcd.find("\n#129788\n0#\n#129790\n1#\n#129792\n"), std::string::npos);
}

class VcdFile : public ::testing::Test {
 protected:
  static std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  TempDirectory temp_;  // this test's own directory: runs side by side never meet
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(VcdFile, ReplacesAnExistingFileWithTheDumpAndLeavesNoTemporaryFile) {
  const auto path = dir_ / "capture.vcd";
  std::ofstream(path) << "old contents that are longer than nothing";
  std::vector<uint8_t> image = ImageOf(0);
  Sample(image, 5) = 0x10;
  ASSERT_EQ(WriteVcdFile(path.string(), image.data(), 4, kDate), 0);
  EXPECT_EQ(Contents(path), WriteVcd(image.data(), 4, kDate));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(VcdFile, MissingDirectoryIsReportedAndNothingIsWritten) {
  const std::vector<uint8_t> image = ImageOf(0);
  EXPECT_EQ(WriteVcdFile((dir_ / "no" / "x.vcd").string(), image.data(), 2, kDate), ENOENT);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 0);
}

}  // namespace
