#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/capture_layout.h"
#include "capture/recording_capture_sink.h"
#include "capture/recording_format.h"
#include "capture/vcd_capture_sink.h"
#include "support/vcd_dump.h"

namespace {

const WallTime kDate{2026, 12, 22, 9, 5, 7};

// Status register readings in runs of 1 to 30 equal ones.
std::vector<PortSample> RandomSamples(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<PortSample> samples(n);
  for (size_t i = 0; i < n;) {
    const PortSample v = StatusSample(static_cast<uint8_t>(random()));
    for (size_t run = 1 + random() % 30; run > 0 && i < n; --run) samples[i++] = v;
  }
  return samples;
}

std::vector<uint8_t> StatusBytes(std::span<const PortSample> samples) {
  std::vector<uint8_t> bytes;
  for (const PortSample s : samples) bytes.push_back(StatusByte(s));
  return bytes;
}

// Marks every 256 samples about `ps` apart, each off by a few nanoseconds as a clock read is.
std::vector<TimeMark> MeasuredMarks(uint64_t n, int64_t ps) {
  std::vector<TimeMark> marks;
  for (uint64_t s = 0; s < n; s += 256) {
    const int64_t jitter = s == 0 ? 0 : (static_cast<int64_t>(s * 7919 % 13) - 6) * 1000;
    marks.push_back({s, Duration::Picoseconds(static_cast<int64_t>(s) * ps + jitter)});
  }
  marks.push_back({n, Duration::Picoseconds(static_cast<int64_t>(n) * ps)});
  return marks;
}

SampleStreamEnd EndOf(uint64_t samples, Duration length, uint64_t lost = 0, bool interrupted = false) {
  SampleStreamEnd end;
  end.samples = samples;
  end.length = length;
  end.lostSamples = lost;
  end.interrupted = interrupted;
  return end;
}

// Feeds the samples to the sink in runs that end at the given marks (indices into `marks`), as
// the capture hands them over: each run carries the marks from its first sample to its end, the
// trigger's marker comes before the run that holds it.
void Stream(SampleSink& sink, const std::vector<PortSample>& samples, const std::vector<TimeMark>& marks,
            size_t marksPerRun, std::optional<uint64_t> trigger, bool interrupted = false) {
  ASSERT_EQ(sink.Begin({"Signalgenerator"}), Result<void>());
  for (size_t k = 0; k + 1 < marks.size(); k += marksPerRun) {
    const size_t last = std::min(marks.size() - 1, k + marksPerRun);
    const std::span<const TimeMark> run(marks.data() + k, last - k + 1);
    if (trigger && *trigger >= run.front().sample && *trigger < run.back().sample) {
      ASSERT_EQ(sink.Trigger(*trigger), Result<void>());
    }
    const auto part = std::span(samples).subspan(run.front().sample, run.back().sample - run.front().sample);
    ASSERT_EQ(sink.Append({part, TimeLineView(run)}), Result<void>());
  }
  ASSERT_EQ(sink.End(EndOf(samples.size(), marks.back().time, 0, interrupted)), Result<void>());
}

TEST(VcdCaptureSink, ACaptureWithinTheMeasuredSamplesIsWrittenExactlyAsWriteVcdWritesIt) {
  struct Case {
    int64_t ps;
    size_t marksPerRun;  // 16: the sampler's chunks; others split the run anywhere between blocks
    std::optional<uint64_t> trigger;
  } cases[] = {{2000000, 16, std::nullopt}, {1370000, 16, 1000}, {2000000, 1, 0}, {25000, 7, 64000}, {2000000, 1000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ps) + " ps, " + std::to_string(c.marksPerRun) + " marks a run");
    Capture capture;
    capture.samples = RandomSamples(kSampleCount, static_cast<unsigned>(c.ps));
    capture.timeLine = TimeLine(MeasuredMarks(kSampleCount, c.ps));
    capture.triggerSample = c.trigger;
    capture.sourceName = "Signalgenerator";
    std::string streamed;
    VcdCaptureSink sink([&](std::string_view text) { streamed += text; return Result<void>(); }, kDate);
    Stream(sink, capture.samples, capture.timeLine.Marks(), c.marksPerRun, c.trigger);
    EXPECT_EQ(streamed, WriteVcd(capture, kDate));
  }
}

// A longer capture: the header is written after the first samples, the rest as it comes. Its
// changes are those of the whole capture encoded in the same unit, however it was cut into runs.
TEST(VcdCaptureSink, ALongCaptureStreamsTheChangesOfTheWholeAfterAHeaderFromItsFirstSamples) {
  const uint64_t n = 600000;
  const std::vector<PortSample> samples = RandomSamples(n, 7);
  const std::vector<TimeMark> marks = MeasuredMarks(n, 2000000);
  std::string streamed;
  size_t writes = 0;
  VcdCaptureSink sink([&](std::string_view text) { streamed += text; ++writes; return Result<void>(); }, kDate, 65536);
  Stream(sink, samples, marks, 16, 70000, /*interrupted=*/true);
  EXPECT_GE(writes, 2u) << "written as it goes, not all at the end";

  EXPECT_NE(streamed.find("one sample every 2 us (measured over the first 65536 samples, Signalgenerator)"),
            std::string::npos)
      << "held in runs until the first 65,536 samples were among them: " << streamed.substr(0, 400);
  // Stamps 2 us apart, off by some nanoseconds: 1 us keeps them within 2.5 %.
  EXPECT_NE(streamed.find("$timescale 1 us $end"), std::string::npos);

  VcdChangeEncoder whole(1000000, LineSelection::Screen());
  std::string body;
  whole.Append(body, {samples, TimeLineView(marks)});
  whole.End(body, marks.back().time);
  const size_t bodyStart = streamed.find("$enddefinitions $end\n") + 21;
  ASSERT_EQ(streamed.compare(bodyStart, body.size(), body), 0) << "the changes of the whole capture";
  EXPECT_EQ(streamed.substr(bodyStart + body.size()),
            "$comment\n   600000 samples in 1.2 s, one sample every 2 us on average (measured)\n"
            "   trigger at sample 70000, 140 ms after the first\n"
            "   interrupted: the capture was ended early after 600000 samples\n$end\n")
      << "a trigger after the samples the unit is chosen from is told at the end";
}

// A unit asked for: the header says so, and every change is stamped at its time rounded to it, in
// a short capture as in a long one.
TEST(VcdCaptureSink, AGivenUnitRoundsEveryStampAndTheHeaderSaysSo) {
  for (const uint64_t n : {uint64_t{20000}, uint64_t{200000}}) {
    SCOPED_TRACE(std::to_string(n) + " samples");
    std::vector<PortSample> samples = RandomSamples(n, 11);
    samples[1000] = samples[999] ^ StatusSample(0x10);  // a change read at 1370 us, give or take nanoseconds
    const std::vector<TimeMark> marks = MeasuredMarks(n, 1370000);
    std::string streamed;
    VcdCaptureSink sink([&](std::string_view text) { streamed += text; return Result<void>(); }, kDate, 65536,
                        1000000);
    Stream(sink, samples, marks, 16, std::nullopt);
    EXPECT_NE(streamed.find("   times rounded to the nearest 1 us as asked (--timescale): a stamp lies up to 500 ns "
                            "from its read, and changes less than 1 us apart may share one\n"),
              std::string::npos)
        << streamed.substr(0, 600);
    EXPECT_NE(streamed.find("$timescale 1 us $end"), std::string::npos);
    // The same changes as the whole capture's encoder writes in that unit.
    VcdChangeEncoder whole(1000000, LineSelection::Screen());
    std::string body;
    whole.Append(body, {samples, TimeLineView(marks)});
    whole.End(body, marks.back().time);
    const size_t bodyStart = streamed.find("$enddefinitions $end\n") + 21;
    EXPECT_EQ(streamed.compare(bodyStart, body.size(), body), 0);
    // Each stamp is its change's time rounded to the unit.
    EXPECT_NE(body.find("\n#1370\n"), std::string::npos);
  }
}

TEST(VcdCaptureSink, LostSamplesAndHeldUpBlocksAreNotedAfterTheFinalStamp) {
  const uint64_t n = 200000;
  std::vector<PortSample> samples = RandomSamples(n, 3);
  std::vector<TimeMark> marks = MeasuredMarks(n, 1000000);
  // The block from 150,016 was held up by 3 ms.
  for (TimeMark& m : marks)
    if (m.sample > 150016) m.time += Duration::Milliseconds(3);
  std::string streamed;
  VcdCaptureSink sink([&](std::string_view text) { streamed += text; return Result<void>(); }, kDate, 65536);
  ASSERT_EQ(sink.Begin({}), Result<void>());
  // Runs of 4096 samples; the one from 102,400 is dropped.
  for (size_t k = 0; k + 1 < marks.size(); k += 16) {
    const size_t last = std::min(marks.size() - 1, k + 16);
    const std::span<const TimeMark> run(marks.data() + k, last - k + 1);
    if (run.front().sample == 102400) {
      ASSERT_EQ(sink.Lost(102400, 4096), Result<void>());
      continue;
    }
    if (run.front().sample == 151552) {
      // The capture judges the gap once the block after it has come.
      ASSERT_EQ(sink.Gap({150016, 150272, Duration::Nanoseconds(3256005), Duration::Nanoseconds(256005)}), Result<void>());
    }
    const auto part = std::span(samples).subspan(run.front().sample, run.back().sample - run.front().sample);
    ASSERT_EQ(sink.Append({part, TimeLineView(run)}), Result<void>());
  }
  ASSERT_EQ(sink.End(EndOf(n, marks.back().time, 4096)), Result<void>());
  const size_t finalComment = streamed.rfind("$comment");
  ASSERT_NE(finalComment, std::string::npos);
  EXPECT_EQ(streamed.substr(finalComment),
            "$comment\n   200000 samples in 203 ms, one sample every 1.015 us on average (measured)\n"
            "   gap: samples 150016 to 150271 took 3.256 ms instead of about 256.005 us; the system held the sampling up\n"
            "   lost: samples 102400 to 106495 were read but not written (the output did not keep up); their values "
            "are not in the dump\n"
            "   4096 samples lost in all\n$end\n");
  // Nothing but the final stamp stands between the last change and the comment.
  EXPECT_EQ(streamed.substr(finalComment - 9, 9), "\n#203000\n");
}

TEST(RecordingCaptureSink, ExactlyTheSamplesOfOneCaptureMakeARecordingThatLoads) {
  const std::vector<PortSample> samples = RandomSamples(kSampleCount, 11);
  const std::vector<TimeMark> marks = MeasuredMarks(kSampleCount, 2000000);
  std::string file;
  RecordingCaptureSink sink([&](std::string_view bytes) { file += bytes; return Result<void>(); });
  Stream(sink, samples, marks, 16, std::nullopt);
  ASSERT_TRUE(sink.Complete());
  ASSERT_EQ(file.size(), kRecordingFileBytes);
  EXPECT_EQ(static_cast<uint8_t>(file[1]) | static_cast<uint8_t>(file[2]) << 8, 0x1000) << "the segment";
  std::vector<uint8_t> image(kCaptureImageBytes, 0xAA);
  ASSERT_EQ(DecodeRecording(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), image.data()), 0);
  // The blank note of SAVE over bytes 0 to 60, the samples after it, zero past the last.
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 61), std::vector<uint8_t>(61, ' '));
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 61, image.begin() + kFirstSampleOffset + kSampleCount),
            StatusBytes(std::span(samples).subspan(45)));
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + kFirstSampleOffset + kSampleCount, image.end()),
            std::vector<uint8_t>(kCaptureImageBytes - kFirstSampleOffset - kSampleCount, 0));
}

TEST(RecordingCaptureSink, FewerSamplesWriteNothing) {
  const std::vector<PortSample> samples = RandomSamples(40000, 1);
  std::string file;
  RecordingCaptureSink sink([&](std::string_view bytes) { file += bytes; return Result<void>(); });
  Stream(sink, samples, MeasuredMarks(40000, 2000000), 16, std::nullopt, true);
  EXPECT_FALSE(sink.Complete());
  EXPECT_EQ(file, "");
}

}  // namespace
