/*
 * Checks the list of output formats as a whole rather than any one format's text. One test walks
 * the list and holds each entry to the rules that lookup by name and by ending relies on. The
 * other builds one signal as sampler chunks, writes it with every format both as a stream through
 * the selection and as a finished capture, and compares the two outputs as strings.
 */
#include "capture/output_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_selection.h"
#include "core/capture_layout.h"

namespace {

// Fixed and given to both ways of writing, so a format that puts the date into its output still
// gives equal bytes.
const WallTime kDate{2026, 12, 24, 1, 2, 3};

TEST(OutputFormats, EachHasANameAndEndingsOfItsOwnAndTheFirstIsTheDefault) {
  ASSERT_FALSE(OutputFormats().empty());
  EXPECT_EQ(&DefaultFormat(), OutputFormats().front());
  // Kept outside the loop, so a name or ending that two formats share fails at the second one.
  std::set<std::string_view> names, endings;
  for (const OutputFormat* f : OutputFormats()) {
    SCOPED_TRACE(std::string(f->name));
    EXPECT_TRUE(names.insert(f->name).second) << "a name of its own";
    EXPECT_FALSE(f->title.empty());
    EXPECT_FALSE(f->oneOf.empty());
    EXPECT_FALSE(f->help.empty());
    ASSERT_NE(f->makeSink, nullptr);
    ASSERT_FALSE(f->endings.empty());
    for (const std::string_view e : f->endings) {
      EXPECT_TRUE(endings.insert(e).second) << e << ": an ending of its own";
      ASSERT_GE(e.size(), 2u);
      EXPECT_EQ(e[0], '.');
      EXPECT_TRUE(std::none_of(e.begin(), e.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
          << e;
      // Endings are listed in lower case but found in either case: ".SR" must lead to the same
      // record as ".sr".
      std::string upper(e);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(FormatOfEnding(upper), f) << upper;
      EXPECT_EQ(FormatOfEnding(e), f) << e;
    }
    EXPECT_EQ(FormatNamed(f->name), f);
    // A format that holds a fixed number of samples cannot be written before it has them all.
    EXPECT_TRUE(!f->exactSamples || !f->streams);
  }
  EXPECT_EQ(FormatNamed("txt"), nullptr);
  EXPECT_EQ(FormatNamed(""), nullptr);
  EXPECT_EQ(FormatOfEnding(".txt"), nullptr);
  EXPECT_EQ(FormatOfEnding(""), nullptr);
}

// 64,896 samples read every 1.37 us, the read after 40,000 held up by 50 us, in the sampler's chunks.
std::vector<SampleChunk> Chunks(const std::vector<PortSample>& samples) {
  std::vector<SampleChunk> chunks;
  Duration t;
  for (uint64_t first = 0; first < samples.size(); first += kChunkSamples) {
    SampleChunk c;
    c.first = first;
    c.count = static_cast<uint32_t>(std::min<uint64_t>(kChunkSamples, samples.size() - first));
    std::copy_n(samples.begin() + static_cast<long>(first), c.count, c.samples.begin());
    // Runs one past the last sample: that mark is the end of the last read. Time does not advance
    // after it, so the next chunk's first mark has the same sample number and time, and the chunks
    // join without a jump.
    for (uint64_t s = first; s <= c.End(); ++s) {
      c.marks.push_back({s, t});
      if (s < c.End()) t += Duration::Nanoseconds(1370) + (s == 40000 ? Duration::Microseconds(50) : Duration());
    }
    chunks.push_back(std::move(c));
  }
  return chunks;
}

// What F12 and --vcd write of a whole capture is what the format's sink writes of the same samples
// as they stream in, chunk by chunk through the selection of a capture without a window.
TEST(OutputFormats, AWholeCaptureIsWrittenAsItsStreamIs) {
  std::vector<PortSample> samples(kSampleCount);
  // The four status lines step through their 16 patterns, one every 700 samples. As 700 does not
  // divide the chunk size, changes fall inside chunks: with chunks of 4,096, the one at 4,200 is
  // 104 samples into the second.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = StatusSample(static_cast<uint8_t>(((i / 700) % 16) << 4));
  const std::vector<SampleChunk> chunks = Chunks(samples);
  Capture capture;
  capture.samples = samples;
  capture.timeLine = TimeLine({}, true);
  for (const SampleChunk& c : chunks) capture.timeLine.AppendRun(c.Block().timeLine);
  capture.sourceName = "Testquelle";
  // Makes sure the hold-up after sample 40,000 counts as a gap, so the comparison covers how
  // formats write one.
  ASSERT_EQ(capture.timeLine.Gaps().size(), 1u);

  for (const OutputFormat* f : OutputFormats()) {
    SCOPED_TRACE(std::string(f->name));
    std::string streamed;
    const auto sink = f->makeSink({[&](std::string_view text) {
                                     streamed += text;
                                     return Result<void>();
                                   },
                                   kDate, std::nullopt});
    CaptureLimits limits;
    // The count equals the samples supplied, so the last chunk completes the selection.
    limits.samples = kSampleCount;
    CaptureSelection selection(limits, *sink, {"Testquelle"});
    for (const SampleChunk& c : chunks) selection.SelectFrom(c);
    ASSERT_EQ(selection.Current(), CaptureSelection::State::Complete);
    ASSERT_EQ(selection.Finish(false, {}), Result<void>());
    EXPECT_FALSE(streamed.empty());
    EXPECT_EQ(WriteCapture(*f, capture, kDate), streamed);
  }
}

}  // namespace
