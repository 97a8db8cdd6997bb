/*
 * Feeds short captures to a CaptureImageSink over a small array and checks that the image changes
 * only if the capture arrived whole. Each row of the case table plays the part between Begin and
 * End; the test then reads the image, the time line, the trigger and the gaps. A capture that is
 * not whole must leave the old bytes and hand out none of these.
 */
#include "capture/capture_image_sink.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCount = 8;
// Differs from all eight sample values, 0x10 to 0x87, so an overwritten byte shows.
constexpr uint8_t kBefore = 0x5A;  // what the image held

// Samples 0x10, 0x21, ... of the status register, one microsecond apart from `first` on.
struct Block {
  std::vector<PortSample> samples;
  std::vector<TimeMark> marks;
  // Makes one mark more than samples, the last one closing the run. Block(5, 3) holds 0x65, 0x76
  // and 0x87 with marks 5 to 8.
  Block(uint64_t first, uint64_t count) {
    for (uint64_t k = 0; k <= count; ++k) {
      if (k < count) samples.push_back(StatusSample(static_cast<uint8_t>(0x10 * (first + k + 1) + first + k)));
      marks.push_back({first + k, Duration::Microseconds(static_cast<int64_t>(first + k))});
    }
  }
  // The block must live as long as its view is used; a temporary in an Append call lasts until
  // that call is done.
  SampleBlock View() const { return {samples, TimeLineView(marks)}; }
};

// How a capture of kCount samples reaches the sink: whole, with its markers, or not whole. The sink
// fills memory: none of its calls fails.
struct Case {
  const char* what;
  void (*feed)(CaptureImageSink& sink, SampleStreamEnd& end);
  bool complete;
};

// The blocks' marks lie 1 us apart throughout, so the 40 us can only come from the Gap call.
const Gap kGap{3, 4, Duration::Microseconds(40), Duration::Microseconds(1)};

const Case kCases[] = {
    {"whole, with the trigger and a gap",
     [](CaptureImageSink& sink, SampleStreamEnd&) {
       EXPECT_TRUE(sink.Trigger(0).ok());
       EXPECT_TRUE(sink.Append(Block(0, 5).View()).ok());
       EXPECT_TRUE(sink.Gap(kGap).ok());
       EXPECT_TRUE(sink.Append(Block(5, 3).View()).ok());
     },
     true},
    {"ended by a failing port",
     [](CaptureImageSink& sink, SampleStreamEnd& end) {
       EXPECT_TRUE(sink.Append(Block(0, 8).View()).ok());
       // All eight samples arrived, yet the failure alone makes the capture count as not whole.
       end.portReading = Failure{Operation::ReadPort, EIO, "Druckerport /dev/parport0"};
     },
     false},
    {"left after five samples",
     [](CaptureImageSink& sink, SampleStreamEnd&) { EXPECT_TRUE(sink.Append(Block(0, 5).View()).ok()); }, false},
    {"with samples read but lost",
     [](CaptureImageSink& sink, SampleStreamEnd&) {
       EXPECT_TRUE(sink.Append(Block(0, 4).View()).ok());
       // Samples 4 and 5 are missing and the next block goes on at 6: the numbering reaches 8 with
       // only six samples delivered.
       EXPECT_TRUE(sink.Lost(4, 2).ok());
       EXPECT_TRUE(sink.Append(Block(6, 2).View()).ok());
     },
     false},
};

TEST(CaptureImageSink, OnlyAWholeCaptureReachesTheImageWithItsTimesAndMarkers) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // One byte more than the sink is told of, to catch a write past the end.
    std::array<uint8_t, kCount + 1> image;
    image.fill(kBefore);
    CaptureImageSink sink(image.data(), kCount);
    EXPECT_TRUE(sink.Begin({"Testquelle"}).ok());
    SampleStreamEnd end;
    c.feed(sink, end);
    // Set to the full count even where fewer samples were fed, so this number alone must not make
    // a capture whole.
    end.samples = kCount;
    EXPECT_TRUE(sink.End(end).ok());
    EXPECT_EQ(sink.Complete(), c.complete);
    EXPECT_EQ(image[kCount], kBefore) << "nothing past the capture";
    const TimeLine line = sink.TakeTimeLine();
    if (!c.complete) {
      for (uint32_t k = 0; k < kCount; ++k) EXPECT_EQ(image[k], kBefore) << k;
      EXPECT_EQ(line.Samples(), 0u);
      EXPECT_FALSE(sink.TriggerSample().has_value());
      EXPECT_TRUE(sink.TakeGaps().empty());
      continue;
    }
    for (uint32_t k = 0; k < kCount; ++k) EXPECT_EQ(image[k], 0x10 * (k + 1) + k) << k;
    EXPECT_EQ(line.Samples(), kCount);
    EXPECT_TRUE(line.Measured());
    // Mark 6 came with the second block: the line must join both.
    EXPECT_EQ(line.TimeOf(6), Duration::Microseconds(6));
    EXPECT_EQ(sink.TriggerSample(), std::optional<uint64_t>(0));
    const std::vector<Gap> gaps = sink.TakeGaps();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].firstSample, kGap.firstSample);
    EXPECT_EQ(gaps[0].length, kGap.length);
  }
}

}  // namespace
