// The sigrok session format (capture/sigrok_session_sink.cpp): the archive's members as sigrok
// reads them, the uniform samples made from reads at their measured times, and the gap channel.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <zip.h>

#include "capture/output_format.h"
#include "capture/sigrok_session_sink.h"
#include "core/wall_time.h"

namespace {

struct Member {
  std::string name;
  std::string bytes;
  bool stored = false;
  std::string date;  // "YYYYMMDD-HHMMSS", local time as zip dates are
};

// The archive's members in their order, read back with libzip as sigrok reads the file.
std::vector<Member> Members(const std::string& archive) {
  std::vector<Member> members;
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, nullptr);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, nullptr) : nullptr;
  if (!zip) {
    ADD_FAILURE() << "not a zip archive";
    if (source) zip_source_free(source);
    return members;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    EXPECT_EQ(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat), 0);
    Member m{stat.name, std::string(stat.size, '\0'), stat.comp_method == ZIP_CM_STORE,
             CompactStamp(LocalWallTime(stat.mtime))};
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(file, nullptr);
    if (file) {
      EXPECT_EQ(zip_fread(file, m.bytes.data(), m.bytes.size()), static_cast<zip_int64_t>(m.bytes.size()));
      zip_fclose(file);
    }
    members.push_back(std::move(m));
  }
  zip_discard(zip);
  return members;
}

// The samples of every logic-1-N member, in order.
std::string Samples(const std::vector<Member>& members) {
  std::string samples;
  int next = 1;
  for (const Member& m : members) {
    if (!m.name.starts_with("logic-1-")) continue;
    EXPECT_EQ(m.name, "logic-1-" + std::to_string(next++));
    samples += m.bytes;
  }
  return samples;
}

// Reads at these times (in ns), one mark each, and the end of the last read.
struct Reads {
  std::vector<PortSample> samples;
  std::vector<TimeMark> marks;
  Reads(uint64_t first, std::vector<PortSample> s, std::vector<int64_t> timesNs) : samples(std::move(s)) {
    for (size_t k = 0; k < timesNs.size(); ++k) marks.push_back({first + k, Duration::Nanoseconds(timesNs[k])});
  }
  SampleBlock View() const { return {samples, TimeLineView(marks)}; }
};

PortSample Select(bool high) { return StatusSample(high ? 0x10 : 0x00); }

struct Session {
  std::string out;
  Result<void> failWith;
  std::unique_ptr<SampleSink> sink;
  explicit Session(std::optional<uint64_t> rate, size_t memberBytes = SigrokSessionSink::kMemberBytes,
                   uint64_t measured = SigrokSessionSink::kMeasuredSamples) {
    sink = std::make_unique<SigrokSessionSink>(
        [this](std::string_view text) {
          out += text;
          return failWith;
        },
        WallTime{2027, 1, 4, 12, 30, 0}, rate, measured, memberBytes);
  }
  Result<void> EndAt(uint64_t samples, Duration length) {
    SampleStreamEnd end;
    end.samples = samples;
    end.length = length;
    return sink->End(end);
  }
};

// Bit `bit` of each output sample (one byte a sample), as '0'/'1'.
std::string Bits(const std::string& samples, int bit) {
  std::string bits;
  for (const char c : samples) bits += (static_cast<uint8_t>(c) >> bit) & 1 ? '1' : '0';
  return bits;
}

TEST(SigrokSessionSink, TheArchiveHoldsTheMembersSigrokReadsWithTheLinesNamed) {
  struct Case {
    LineSelection lines;
    std::string probes;
    int unitBytes;
  };
  const Case cases[] = {
      {LineSelection::Screen(), "probe1=select\nprobe2=paper_end\nprobe3=ack\nprobe4=busy_raw\nprobe5=luecke\n", 1},
      // 17 lines and the gap channel take three bytes a sample.
      {LineSelection::All(), "probe1=d0\nprobe2=d1\n", 3},
      {LineSelection::All(), "probe18=luecke\nunitsize=3\n", 3},
  };
  for (const Case& c : cases) {
    Session s(1000000);
    ASSERT_EQ(s.sink->Begin({"Testquelle", c.lines}), Result<void>());
    ASSERT_EQ(s.sink->Append(Reads(0, {0, 0}, {0, 1000, 2000}).View()), Result<void>());
    ASSERT_EQ(s.EndAt(2, Duration::Microseconds(2)), Result<void>());
    const std::vector<Member> members = Members(s.out);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "version");
    EXPECT_EQ(members[0].bytes, "2");
    EXPECT_TRUE(members[0].stored);
    EXPECT_EQ(members[1].name, "metadata");
    const std::string& metadata = members[1].bytes;
    EXPECT_TRUE(metadata.starts_with("[global]\n")) << metadata;
    EXPECT_NE(metadata.find("\n[device 1]\ncapturefile=logic-1\ntotal probes=" +
                            std::to_string(c.lines.Count() + 1) + "\nsamplerate=1 MHz\n"),
              std::string::npos)
        << metadata;
    EXPECT_NE(metadata.find(c.probes), std::string::npos) << metadata;
    EXPECT_TRUE(metadata.ends_with("unitsize=" + std::to_string(c.unitBytes) + "\n")) << metadata;
    EXPECT_FALSE(members[2].stored);
    EXPECT_EQ(members[2].bytes.size(), 2u * static_cast<size_t>(c.unitBytes));
    // Dated as the capture, not as the moment of writing: the same capture, the same bytes.
    for (const Member& m : members) EXPECT_EQ(m.date, "20270104-123000") << m.name;
  }
}

TEST(SigrokSessionSink, EachOutputSampleHoldsTheLatestReadAtOrBeforeItsTime) {
  // At 1 MHz output sample j stands at j us.
  struct Case {
    const char* what;
    std::vector<bool> levels;
    std::vector<int64_t> timesNs;  // one more: the end of the last read
    std::string select;            // select in each output sample
  };
  const Case cases[] = {
      {"reads on the output's times", {true, false, true}, {0, 1000, 2000, 3000}, "101"},
      {"a read between two outputs counts from the next", {true, false, true}, {0, 1500, 3000, 4000}, "1101"},
      {"a read exactly at an output's time is its level", {false, true}, {0, 3000, 5000}, "00011"},
      {"reads faster than the output: the latest wins", {true, false, true, false}, {0, 200, 400, 600, 2000}, "10"},
      {"a held-up read: the level is held", {true, false}, {0, 500, 6000}, "100000"},
  };
  for (const Case& c : cases) {
    Session s(1000000);
    ASSERT_EQ(s.sink->Begin({"Testquelle"}), Result<void>());
    std::vector<PortSample> samples;
    for (const bool level : c.levels) samples.push_back(Select(level));
    ASSERT_EQ(s.sink->Append(Reads(0, samples, c.timesNs).View()), Result<void>());
    ASSERT_EQ(s.EndAt(samples.size(), Duration::Nanoseconds(c.timesNs.back())), Result<void>());
    EXPECT_EQ(Bits(Samples(Members(s.out)), 0), c.select) << c.what;
  }
}

TEST(SigrokSessionSink, TheGapChannelIsOneWhereTheReadsWereHeldUpOrSamplesLost) {
  Session s(1000000);
  ASSERT_EQ(s.sink->Begin({"Testquelle"}), Result<void>());
  // Reads 1 us apart; the stretch from read 2 to read 3 took 5 us; then samples 5 to 9 were lost.
  // Blind is the whole stretch from the read before to the read after.
  ASSERT_EQ(s.sink->Append(Reads(0, {0, 0, 0}, {0, 1000, 2000, 7000}).View()), Result<void>());
  ASSERT_EQ(s.sink->Gap({2, 3, Duration::Microseconds(5), Duration::Microseconds(1)}), Result<void>());
  ASSERT_EQ(s.sink->Append(Reads(3, {0, 0}, {7000, 8000, 9000}).View()), Result<void>());
  ASSERT_EQ(s.sink->Lost(5, 5), Result<void>());
  ASSERT_EQ(s.sink->Append(Reads(10, {0, 0}, {12000, 13000, 14000}).View()), Result<void>());
  ASSERT_EQ(s.EndAt(12, Duration::Microseconds(14)), Result<void>());
  const std::string samples = Samples(Members(s.out));
  // The gap bit is the fifth channel's, after the four lines.
  EXPECT_EQ(Bits(samples, 4), "00111110111100");
  EXPECT_EQ(Bits(samples, 0), std::string(14, '0'));
}

TEST(SigrokSessionSink, LongCapturesAreSplitIntoNumberedMembers) {
  Session s(1000000, 8);
  ASSERT_EQ(s.sink->Begin({"Testquelle"}), Result<void>());
  std::vector<PortSample> samples;
  std::vector<int64_t> times;
  std::string expected;
  for (int k = 0; k < 30; ++k) {
    samples.push_back(Select(k % 3 == 0));
    times.push_back(k * 1000);
    expected += k % 3 == 0 ? '1' : '0';
  }
  times.push_back(30000);
  ASSERT_EQ(s.sink->Append(Reads(0, samples, times).View()), Result<void>());
  ASSERT_EQ(s.EndAt(30, Duration::Microseconds(30)), Result<void>());
  const std::vector<Member> members = Members(s.out);
  EXPECT_EQ(members.size(), 2u + 4u);  // 8 + 8 + 8 + 6
  for (const Member& m : members) {
    if (!m.name.starts_with("logic")) continue;
    EXPECT_LE(m.bytes.size(), 8u) << m.name;
  }
  EXPECT_EQ(Bits(Samples(members), 0), expected);
}

TEST(SigrokSessionSink, TheDefaultRateIsTheUsualReadRateRoundedUpToThreeDigits) {
  struct Case {
    int64_t periodPs;
    uint64_t rate;
  };
  // Never below the read rate: no read falls between two output samples where reads keep their pace.
  const Case cases[] = {{1370000, 730000},  {2000000, 500000},   {1000000, 1000000}, {3000, 334000000},
                        {1000000000000, 1}, {999999999999, 1},   {7, 143000000000},  {4110000, 244000},
                        {20000000, 50000},  {1010101, 991000}};
  for (const Case& c : cases) EXPECT_EQ(SessionRateFor(Duration::Picoseconds(c.periodPs)), c.rate) << c.periodPs;
  EXPECT_EQ(SessionRateText(730000), "730 kHz");
  EXPECT_EQ(SessionRateText(729927), "729927 Hz");
  EXPECT_EQ(SessionRateText(2000000), "2 MHz");

  // The reads' usual spacing, not their mean: a held-up stretch does not slow the rate.
  Session s(std::nullopt, SigrokSessionSink::kMemberBytes, 8);
  ASSERT_EQ(s.sink->Begin({"Testquelle"}), Result<void>());
  std::vector<int64_t> times;
  for (int k = 0; k <= 8; ++k) times.push_back(k * 1370 + (k >= 5 ? 50000 : 0));
  ASSERT_EQ(s.sink->Append(Reads(0, std::vector<PortSample>(8, 0), times).View()), Result<void>());
  ASSERT_EQ(s.EndAt(8, Duration::Nanoseconds(times.back())), Result<void>());
  const std::vector<Member> members = Members(s.out);
  ASSERT_GE(members.size(), 3u);
  EXPECT_NE(members[1].bytes.find("samplerate=730 kHz\n"), std::string::npos) << members[1].bytes;
  EXPECT_EQ(members[2].bytes.size(), static_cast<size_t>((times.back() * 730000 + 999999999) / 1000000000));
}

TEST(SigrokSessionSink, AFailedWriteIsTheEndsFailure) {
  Session s(1000000);
  s.failWith = Failure{Operation::WriteOutput, ENOSPC, "x.sr"};
  ASSERT_EQ(s.sink->Begin({"Testquelle"}), Result<void>());
  ASSERT_EQ(s.sink->Append(Reads(0, {0}, {0, 1000}).View()), Result<void>());
  EXPECT_EQ(s.EndAt(1, Duration::Microseconds(1)), s.failWith);
}

TEST(SigrokSessionSink, TheListNamesItAndItsEndingAndItTakesARate) {
  const OutputFormat* format = FormatOfEnding(".SR");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format, FormatNamed("sr"));
  EXPECT_TRUE(format->uniform);
  std::string out;
  FormatChoices choices;
  choices.sampleRate = 250000;
  FormatSinkSetup setup{[&out](std::string_view text) {
                          out += text;
                          return Result<void>();
                        },
                        {}, std::nullopt, choices};
  const auto sink = format->makeSink(setup);
  ASSERT_EQ(sink->Begin({"Testquelle"}), Result<void>());
  ASSERT_EQ(sink->Append(Reads(0, {0}, {0, 1000}).View()), Result<void>());
  SampleStreamEnd end;
  end.samples = 1;
  end.length = Duration::Microseconds(20);
  ASSERT_EQ(sink->End(end), Result<void>());
  const std::vector<Member> members = Members(out);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_NE(members[1].bytes.find("samplerate=250 kHz\n"), std::string::npos);
  EXPECT_EQ(members[2].bytes.size(), 5u);  // 20 us at 4 us a sample
}

}  // namespace
