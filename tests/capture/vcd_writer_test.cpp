#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "capture/vcd_stream.h"
#include "capture/vcd_timescale.h"
#include "support/vcd_dump.h"
#include "core/capture_layout.h"
#include "core/version.h"
#include "support/errno_of.h"
#include "support/temp_directory.h"

namespace {

const WallTime kDate{2026, 12, 22, 9, 5, 7};

std::vector<uint8_t> ImageOf(uint8_t fill) { return std::vector<uint8_t>(kCaptureImageBytes, fill); }

uint8_t& Sample(std::vector<uint8_t>& image, uint32_t index) { return image[kFirstSampleOffset + index]; }
uint8_t Sample(const std::vector<uint8_t>& image, uint32_t index) { return image[kFirstSampleOffset + index]; }

// The samples of an image (offsets 16..64,911) as a capture `period` apart, as a recording gives them.
Capture Given(const std::vector<uint8_t>& image, Duration period) {
  Capture c;
  c.samples = StatusSamples(image.data() + kFirstSampleOffset, kSampleCount);
  c.timeLine = TimeLine::Periodic(kSampleCount, period);
  return c;
}

// Reads a dump back into the upper nibble of each sample, as a waveform viewer would: the value of
// a wire holds from its change until the next. A stamp is taken for the sample whose time it is
// nearest, which must be within 5 % of a sample. Fails the test on anything it does not expect.
std::vector<uint8_t> ReadBack(const std::string& vcd, double unitsPerSample, int64_t& finalSample) {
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
      const auto stamp = static_cast<double>(std::stoll(token.substr(1)));
      const auto t = static_cast<int64_t>(std::llround(stamp / unitsPerSample));
      EXPECT_LE(std::abs(stamp - static_cast<double>(t) * unitsPerSample), 0.05 * unitsPerSample + 1e-9)
          << "a stamp between samples: " << token;
      EXPECT_GT(t, time) << "time stamps must rise";
      fillUpTo(t);
      time = t;
      continue;
    }
    EXPECT_EQ(token.size(), 2u) << token;
    EXPECT_TRUE(token[0] == '0' || token[0] == '1') << token;
    // The gap wire is no line of the port: its levels are not the samples'.
    if (token[1] == VcdGapWireCode(LineSelection::Screen())) continue;
    const std::vector<VcdWire> wires = VcdWires(LineSelection::Screen());
    const auto wire = std::find_if(wires.begin(), wires.end(), [&](const VcdWire& w) { return w.code == token[1]; });
    EXPECT_NE(wire, wires.end()) << token;
    if (wire == wires.end()) continue;
    const uint8_t mask = static_cast<uint8_t>(1u << wire->line->bit);
    value = static_cast<uint8_t>(token[0] == '1' ? (value | mask) : (value & ~mask));
  }
  finalSample = time;
  return samples;
}

std::vector<uint8_t> RandomImage(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> image = ImageOf(0);
  // Runs of random length, so that both single-sample pulses and long levels occur.
  for (uint32_t i = 0; i < kSampleCount;) {
    const uint8_t v = static_cast<uint8_t>(random());
    const uint32_t run = 1 + static_cast<uint32_t>(random() % 40);
    for (uint32_t k = 0; k < run && i < kSampleCount; ++k, ++i) Sample(image, i) = v;
  }
  return image;
}

// A capture as this run measures it: a clock reading every 256 samples at about `ps` a sample,
// each off by a few nanoseconds as a real clock read is.
TimeLine MeasuredTiming(int64_t ps) {
  std::vector<TimeMark> marks;
  for (uint64_t s = 0; s < kSampleCount; s += 256) {
    const int64_t jitter = s == 0 ? 0 : (static_cast<int64_t>(s * 7919 % 13) - 6) * 1000;
    marks.push_back({s, Duration::Picoseconds(static_cast<int64_t>(s) * ps + jitter)});
  }
  marks.push_back({kSampleCount, Duration::Picoseconds(int64_t{kSampleCount} * ps)});
  return TimeLine(marks);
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
      "$version\n   lptanalyzer " + std::string(ProgramVersion()) + "\n$end\n" +
      "$comment\n   Printer status register bits 4 to 7 as read, one sample every 2 us (as given); busy_raw is "
      "bit 7, the inverse of the Busy pin.\n$end\n"
      "$timescale 1 us $end\n"
      "$scope module lpt_status $end\n"
      "$var wire 1 ! select $end\n"
      "$var wire 1 \" paper_end $end\n"
      "$var wire 1 # ack $end\n"
      "$var wire 1 $ busy_raw $end\n"
      "$var wire 1 % luecke $end\n"
      "$upscope $end\n"
      "$enddefinitions $end\n"
      "#0\n$dumpvars\n1!\n0\"\n1#\n0$\n0%\n$end\n"
      "#4\n1$\n"
      "#2000\n0!\n1\"\n0#\n0$\n"
      "#129790\n1!\n"
      "#129792\n";
  EXPECT_EQ(WriteVcd(Given(image, Duration::Microseconds(2)), kDate), expected);
}

// The coarsest unit that keeps every stamp within 5 % of a sample of its time: exact multiples
// keep their unit, 1.37 us needs 100 ns.
TEST(VcdWriter, TheTimeScaleIsTheCoarsestThatPlacesEverySampleWithinFivePercent) {
  struct Case {
    int64_t periodPs;
    const char* scale;
    const char* shown;
    int64_t end;  // the final stamp: 64,896 samples in that unit
  };
  for (const Case c : {Case{1000000, "1 us", "1 us", 64896}, Case{2000000, "1 us", "2 us", 129792},
                       Case{1370000, "100 ns", "1.37 us", 889075}, Case{1500000, "100 ns", "1.5 us", 973440},
                       Case{2600000, "100 ns", "2.6 us", 1687296}, Case{20000000, "10 us", "20 us", 129792},
                       Case{7854000000, "100 us", "7.854 ms", 5096932}, Case{1000000000000, "1 s", "1 s", 64896},
                       Case{1000, "1 ns", "1 ns", 64896}}) {
    const std::string vcd = WriteVcd(Given(ImageOf(0), Duration::Picoseconds(c.periodPs)), kDate);
    EXPECT_NE(vcd.find(std::string("\n$timescale ") + c.scale + " $end\n"), std::string::npos) << c.periodPs;
    EXPECT_NE(vcd.find(std::string("one sample every ") + c.shown + " (as given)"), std::string::npos) << c.periodPs;
    // A quiet capture: the initial values and the end of the last sample, nothing between.
    EXPECT_NE(vcd.find("$end\n#0\n$dumpvars\n0!\n0\"\n0#\n0$\n0%\n$end\n#" + std::to_string(c.end) + "\n"), std::string::npos)
        << c.periodPs;
  }
}

TEST(VcdWriter, AUnitIsNamedAsVcdAllowsItFromAPicosecondToASecond) {
  struct Case {
    const char* text;
    int64_t ps;  // 0: refused
    const char* written;
  };
  const Case cases[] = {{"1ps", 1, "1 ps"},          {"100ps", 100, "100 ps"},   {"10ns", 10000, "10 ns"},
                        {"1us", 1000000, "1 us"},    {"1 us", 1000000, "1 us"},  {"1\u00b5s", 1000000, "1 us"},
                        {"100ms", 100000000000, "100 ms"}, {"1s", 1000000000000, "1 s"},
                        {"10s", 0, ""},              {"2us", 0, ""},             {"1fs", 0, ""},
                        {"us", 0, ""},               {"1", 0, ""},               {"1000ns", 0, ""},
                        {"01us", 0, ""},             {"", 0, ""}};
  for (const Case& c : cases) {
    const std::optional<VcdTimescale> unit = ParseTimescale(c.text);
    if (c.ps == 0) {
      EXPECT_FALSE(unit) << c.text;
      continue;
    }
    ASSERT_TRUE(unit) << c.text;
    EXPECT_EQ(unit->unitPs, c.ps) << c.text;
    EXPECT_EQ(unit->text, c.written) << c.text;
  }
}

TEST(VcdWriter, ReadBackGivesEverySampleOfARandomCapture) {
  const std::vector<uint8_t> image = RandomImage(7);
  int64_t finalSample = 0;
  const std::vector<uint8_t> samples =
      ReadBack(WriteVcd(Given(image, Duration::Microseconds(3)), kDate), 3.0, finalSample);
  EXPECT_EQ(finalSample, kSampleCount);
  for (uint32_t i = 0; i < kSampleCount; ++i)
    ASSERT_EQ(samples[i], Sample(image, i) & 0xF0) << "sample " << i;
}

TEST(VcdWriter, AMeasuredCaptureIsStampedWithItsOwnTimes) {
  const std::vector<uint8_t> image = RandomImage(11);
  Capture capture = Given(image, Duration::Microseconds(2));
  capture.timeLine = MeasuredTiming(1370000);
  capture.sourceName = "Druckerport /dev/parport0";
  const std::string vcd = WriteVcd(capture, kDate);
  EXPECT_NE(vcd.find("one sample every 1.37 us (measured, Druckerport /dev/parport0)"), std::string::npos)
      << vcd.substr(0, 300);
  EXPECT_NE(vcd.find("\n$timescale 100 ns $end\n"), std::string::npos);
  EXPECT_EQ(vcd.find("gap:"), std::string::npos) << "a few ns of jitter is no gap";
  int64_t finalSample = 0;
  const std::vector<uint8_t> samples = ReadBack(vcd, 13.7, finalSample);
  EXPECT_EQ(finalSample, kSampleCount);
  for (uint32_t i = 0; i < kSampleCount; ++i)
    ASSERT_EQ(samples[i], Sample(image, i) & 0xF0) << "sample " << i;
}

TEST(VcdWriter, AGapAndTheTriggerAreNotedInComments) {
  Capture capture = Given(ImageOf(0), Duration::Microseconds(2));
  std::vector<TimeMark> marks;
  Duration t;
  for (uint64_t s = 0; s <= kSampleCount; s += 256) {
    marks.push_back({std::min<uint64_t>(s, kSampleCount), t});
    // The block of samples 25,600 to 25,855 was held up by 2 ms.
    t += Duration::Microseconds(512) + (s == 25600 ? Duration::Milliseconds(2) : Duration());
  }
  capture.timeLine = TimeLine(marks);
  capture.triggerSample = 1000;
  const std::string vcd = WriteVcd(capture, kDate);
  EXPECT_NE(vcd.find("$comment\n   gap: samples 25600 to 25855 took 2.512 ms instead of about 512 us;"),
            std::string::npos)
      << vcd.substr(0, 600);
  EXPECT_NE(vcd.find("$comment\n   trigger at sample 1000, 2 ms after the first\n$end\n"), std::string::npos);
  // The gap wire is 1 from the held-up block's first sample (at 51.2 ms) to the first
  // sample after it (53.712 ms), and 0 elsewhere; the unit is 100 ns.
  EXPECT_NE(vcd.find("\n$var wire 1 % luecke $end\n"), std::string::npos);
  EXPECT_NE(vcd.find("$dumpvars\n0!\n0\"\n0#\n0$\n0%\n$end\n#512000\n1%\n#537120\n0%\n#"), std::string::npos)
      << vcd.substr(vcd.find("$enddefinitions"));
}

// In a stream the stretch between two blocks is judged when the later one comes: the gap wire
// still rises at the earlier block's last read.
TEST(VcdWriter, TheGapWireOfAStreamRisesAtTheReadBeforeTheStretchAndFallsAtTheReadAfter) {
  struct Case {
    const char* what;
    std::vector<Gap> gaps;  // told before the second block
    const char* changes;    // the gap wire's, after $dumpvars
  };
  const Case cases[] = {
      {"between the blocks", {{3, 4, Duration::Microseconds(7), Duration::Microseconds(1)}}, "#3\n1%\n#10\n0%\n"},
      {"inside the second block", {{4, 5, Duration::Microseconds(9), Duration::Microseconds(1)}}, "#10\n1%\n#19\n0%\n"},
      {"two in a row", {{3, 4, Duration::Microseconds(7), Duration::Microseconds(1)},
                        {4, 5, Duration::Microseconds(9), Duration::Microseconds(1)}}, "#3\n1%\n#19\n0%\n"},
      {"to the end", {{5, 6, Duration::Microseconds(11), Duration::Microseconds(1)}}, "#19\n1%\n"},
  };
  for (const Case& c : cases) {
    VcdChangeEncoder encoder(1000000, LineSelection::Screen());
    const std::vector<PortSample> first(4, 0), second(2, 0);
    const std::vector<TimeMark> firstMarks = {{0, Duration()},
                                              {1, Duration::Microseconds(1)},
                                              {2, Duration::Microseconds(2)},
                                              {3, Duration::Microseconds(3)},
                                              {4, Duration::Microseconds(4)}};
    const std::vector<TimeMark> secondMarks = {
        {4, Duration::Microseconds(10)}, {5, Duration::Microseconds(19)}, {6, Duration::Microseconds(30)}};
    std::string out;
    encoder.Append(out, {first, TimeLineView(firstMarks)});
    for (const Gap& gap : c.gaps) encoder.Gap(gap);
    encoder.Append(out, {second, TimeLineView(secondMarks)});
    encoder.End(out, Duration::Microseconds(30));
    EXPECT_EQ(out, "#0\n$dumpvars\n0!\n0\"\n0#\n0$\n0%\n$end\n" + std::string(c.changes) + "#30\n") << c.what;
  }
}

TEST(VcdWriter, LineTogglingEverySampleGetsAStampForEachSample) {
  std::vector<uint8_t> image = ImageOf(0);
  for (uint32_t i = 0; i < kSampleCount; ++i) Sample(image, i) = (i & 1) ? 0x40 : 0x00;
  const std::string vcd = WriteVcd(Given(image, Duration::Microseconds(2)), kDate);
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

// A dump as F12 and --vcd hand it to the file layer: replacing a file atomically.
Result<void> WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date) {
  const std::string text = WriteVcd(capture, date);
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST_F(VcdFile, ReplacesAnExistingFileWithTheDumpAndLeavesNoTemporaryFile) {
  const auto path = dir_ / "capture.vcd";
  std::ofstream(path) << "old contents that are longer than nothing";
  std::vector<uint8_t> image = ImageOf(0);
  Sample(image, 5) = 0x10;
  ASSERT_EQ(WriteVcdFile(path.string(), Given(image, Duration::Microseconds(4)), kDate), Result<void>());
  EXPECT_EQ(Contents(path), WriteVcd(Given(image, Duration::Microseconds(4)), kDate));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(VcdFile, MissingDirectoryIsReportedAndNothingIsWritten) {
  const std::vector<uint8_t> image = ImageOf(0);
  EXPECT_EQ(ErrnoOf(WriteVcdFile((dir_ / "no" / "x.vcd").string(), Given(image, Duration::Microseconds(2)), kDate)), ENOENT);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 0);
}

}  // namespace
