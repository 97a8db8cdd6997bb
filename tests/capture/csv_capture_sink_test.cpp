// The CSV format (capture/csv_capture_sink.cpp), through its record in the list of formats.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "capture/output_format.h"

namespace {

struct Written {
  std::string text;
  std::vector<size_t> writes;  // the size of each write
  Result<void> failWith;
};

std::unique_ptr<SampleSink> CsvSink(Written& out) {
  const OutputFormat* csv = FormatNamed("csv");
  EXPECT_NE(csv, nullptr);
  return csv->makeSink({[&out](std::string_view text) {
                          out.text += text;
                          out.writes.push_back(text.size());
                          return out.failWith;
                        },
                        {}, std::nullopt});
}

// A block of `samples` from `first` on, read 1.5 us apart from `at` on (a mark at every read).
struct Block {
  std::vector<PortSample> samples;
  std::vector<TimeMark> marks;
  Block(uint64_t first, std::vector<PortSample> s, Duration at) : samples(std::move(s)) {
    for (uint64_t k = 0; k <= samples.size(); ++k)
      marks.push_back({first + k, at + Duration::Nanoseconds(1500).Times(static_cast<int64_t>(k))});
  }
  SampleBlock View() const { return {samples, TimeLineView(marks)}; }
};

PortSample S(uint8_t status) { return StatusSample(status); }

TEST(CsvCaptureSink, ARowAtTheFirstSampleAtEveryChangeOfAWireAndAtTheEnd) {
  Written out;
  const auto sink = CsvSink(out);
  ASSERT_EQ(sink->Begin({"Testquelle"}), Result<void>());
  // Bits 0..3 are no wire: their change is no row. The second block begins without a change.
  EXPECT_EQ(sink->Append(Block(0, {S(0x10), S(0x11), S(0x30), S(0x30)}, Duration()).View()), Result<void>());
  EXPECT_EQ(sink->Trigger(4), Result<void>());
  EXPECT_EQ(sink->Gap({3, 4, Duration::Microseconds(40), Duration::Nanoseconds(1500)}), Result<void>());
  EXPECT_EQ(sink->Append(Block(4, {S(0x30), S(0xF0)}, Duration::Microseconds(46)).View()), Result<void>());
  EXPECT_TRUE(out.text.empty()) << "held until there is more to write or the end";
  SampleStreamEnd end;
  end.samples = 6;
  end.length = Duration::Nanoseconds(49000);
  ASSERT_EQ(sink->End(end), Result<void>());
  EXPECT_EQ(out.text,
            "time_s,select,paper_end,ack,busy_raw\n"
            "0.000000000,1,0,0,0\n"
            "0.000003000,1,1,0,0\n"
            "0.000047500,1,1,1,1\n"
            "0.000049000,1,1,1,1\n");
}

TEST(CsvCaptureSink, ChosenLinesAreTheirPinLevelsUnderTheirNames) {
  Written out;
  const auto sink = CsvSink(out);
  const LineSelection lines = LineSelection::Of({LineNamed("d0"), LineNamed("nstrobe"), LineNamed("busy")});
  ASSERT_EQ(sink->Begin({"Testquelle", lines}), Result<void>());
  // nStrobe and Busy read inverted in their registers: control bit 0 set is the pin low, status
  // bit 7 clear is the pin high.
  const PortSample idle = RegisterWord(PortRegister::Data, 0x00) | RegisterWord(PortRegister::Control, 0x00);
  const PortSample strobe = RegisterWord(PortRegister::Data, 0x01) | RegisterWord(PortRegister::Control, 0x01) |
                            RegisterWord(PortRegister::Status, 0x80);
  ASSERT_EQ(sink->Append(Block(0, {idle, strobe}, Duration::Seconds(2)).View()), Result<void>());
  SampleStreamEnd end;
  end.samples = 2;
  end.length = Duration::Seconds(2) + Duration::Nanoseconds(3000);
  ASSERT_EQ(sink->End(end), Result<void>());
  EXPECT_EQ(out.text,
            "time_s,d0,nstrobe,busy\n"
            "2.000000000,0,1,1\n"
            "2.000001500,1,0,0\n"
            "2.000003000,1,0,0\n");
}

TEST(CsvCaptureSink, ALongCaptureIsWrittenInPiecesAndAFailedWriteIsTold) {
  Written out;
  const auto sink = CsvSink(out);
  ASSERT_EQ(sink->Begin({"Testquelle"}), Result<void>());
  // Every sample a change: 300,000 rows of 29 bytes, written as they come in pieces of 256 KiB.
  std::vector<PortSample> samples(300000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = S(i % 2 ? 0xF0 : 0x00);
  ASSERT_EQ(sink->Append(Block(0, samples, Duration()).View()), Result<void>());
  ASSERT_FALSE(out.writes.empty());
  EXPECT_GE(out.writes.front(), 256u * 1024);
  out.failWith = Failure{Operation::WriteOutput, ENOSPC, "x.csv"};
  EXPECT_EQ(sink->Append(Block(300000, samples, Duration::Milliseconds(450)).View()), out.failWith);
}

TEST(CsvCaptureSink, NothingButTheHeaderWithoutSamples) {
  Written out;
  const auto sink = CsvSink(out);
  ASSERT_EQ(sink->Begin({"Testquelle"}), Result<void>());
  ASSERT_EQ(sink->End({}), Result<void>());
  EXPECT_EQ(out.text, "time_s,select,paper_end,ack,busy_raw\n");
}

}  // namespace
