/*
 * Runs the capture loop against fake status ports and checks what it leaves in emulated memory.
 * The fixture allocates the capture buffer and selects port 0x379; each test then attaches a
 * source, captures, and inspects the buffer, the parameter block in segment 0x0040 or the source's
 * own counters. Samples occupy offsets 16 to 64,911 of the buffer, so the tests also examine the
 * bytes on either side. The last tests count the countdown steps between reads, down to a direct
 * call of the source's sampling loop with a delay count of zero.
 */
#include "acquisition/capture_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "support/session.h"
#include "support/test_sources.h"

namespace {

// Joins two bytes, low byte first: 0x80 followed by 0xFD gives 0xFD80.
uint16_t BlockWord(const Machine& pc, uint32_t offset) {
  const uint8_t* p = pc.memory.At(0x0040, offset, 2);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

class CaptureSamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rounds the buffer up to whole 16-byte paragraphs, then adds one more so that Bytes() can
    // look past the end without leaving the allocation.
    a.captureBufferSegment = s.pc.memory.AllocateParagraphs((kCaptureBufferBytes + 15) / 16 + 1);
    a.state.inputPort = 0x379;
  }
  template <class Source, class... Args>
  Source& Attach(Args&&... args) {
    auto source = std::make_unique<Source>(std::forward<Args>(args)...);
    // The reference must be taken before the move, which leaves the pointer null; the ports own
    // the source from then on.
    Source& ref = *source;
    s.pc.ports.AttachStatusSource(0x379, std::move(source));
    return ref;
  }
  // The whole buffer and one paragraph behind it.
  uint8_t* Bytes() { return s.pc.memory.At(a.captureBufferSegment, 0, kCaptureBufferBytes + 16); }

  // Must stay declared before the reference below, which binds to its analyzer.
  TestSession s;
  Analyzer& a = s.analyzer;
};

TEST_F(CaptureSamplesTest, ParameterBlockHoldsSegmentDelayCountSampleCountAndPort) {
  Attach<CountingSource>();
  // A value other than 0x0040, so the last check proves that the capture itself selected the BIOS
  // data segment.
  s.pc.memory.SetByteAccessSegment(0x1234);
  CaptureSamples(a, 2);

  // The state keeps the segment as a signed word, so one from 0x8000 up compares as a negative
  // number.
  EXPECT_EQ(a.state.imageSegment, static_cast<int16_t>(a.captureBufferSegment));
  EXPECT_EQ(BlockWord(s.pc, 0xE0), a.captureBufferSegment);
  EXPECT_EQ(BlockWord(s.pc, 0xE2), 2);
  // 0xFD80 is 64,896, the number of samples.
  EXPECT_EQ(BlockWord(s.pc, 0xE4), 0xFD80);
  EXPECT_EQ(BlockWord(s.pc, 0xE6), 0x379);
  EXPECT_EQ(s.pc.memory.ByteAccessSegment(), 0x0040);
}

TEST_F(CaptureSamplesTest, SamplesFillOffsetsSixteenToEndInReadingOrderAndNothingElse) {
  CountingSource& source = Attach<CountingSource>(&s.pc);
  // A known pattern makes a stray write before or behind the samples visible.
  std::memset(Bytes(), 0xA5, kCaptureBufferBytes + 16);
  // Bytes of the BIOS data area around the parameter block stay as they are too.
  *s.pc.memory.At(0x0040, 0xDF) = 0x11;
  *s.pc.memory.At(0x0040, 0xE8) = 0x22;

  CaptureSamples(a, 1);

  EXPECT_EQ(source.reads, kSampleCount);
  const uint8_t* image = Bytes();
  for (uint32_t offset = 0; offset < 16; ++offset) ASSERT_EQ(image[offset], 0xA5) << offset;
  for (uint32_t i = 0; i < kSampleCount; ++i) {
    // The source counts from 1 and wraps at 256: sample 0 holds 1, sample 255 holds 0, sample 256
    // holds 1 again.
    ASSERT_EQ(image[16 + i], static_cast<uint8_t>(i + 1)) << "sample " << i;
  }
  // The last sample sits at 16 + 64,895; its value is the low byte of 0xFD80, 0x80.
  EXPECT_EQ(image[64911], static_cast<uint8_t>(kSampleCount));
  for (uint32_t offset = 64912; offset < kCaptureBufferBytes + 16; ++offset) {
    ASSERT_EQ(image[offset], 0xA5) << offset;
  }
  EXPECT_EQ(*s.pc.memory.At(0x0040, 0xDF), 0x11);
  EXPECT_EQ(*s.pc.memory.At(0x0040, 0xE8), 0x22);
}

TEST_F(CaptureSamplesTest, InterruptsAreMaskedForEveryReadAndEnabledAfterwards) {
  CountingSource& source = Attach<CountingSource>(&s.pc);
  CaptureSamples(a, 1);
  // Without this check, a capture that read nothing would also pass the next one.
  EXPECT_EQ(source.reads, kSampleCount);
  EXPECT_EQ(source.readsWithInterruptsEnabled, 0u);
  EXPECT_TRUE(s.pc.interruptsEnabled);
}

TEST_F(CaptureSamplesTest, TwoCapturesOfSteadyInputsAreIdentical) {
  Attach<ScriptedSource>(s.host, [](uint64_t, uint64_t) -> uint8_t { return 0x6B; });
  CaptureSamples(a, 2);
  std::vector<uint8_t> first(Bytes() + 16, Bytes() + 64912);
  // Clears the first capture's samples, so that the second cannot match merely because they are
  // still there.
  std::memset(Bytes() + 16, 0, kSampleCount);
  CaptureSamples(a, 2);
  std::vector<uint8_t> second(Bytes() + 16, Bytes() + 64912);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::count(second.begin(), second.end(), 0x6B), static_cast<long>(kSampleCount));
}

TEST_F(CaptureSamplesTest, APortWithNothingBehindItReadsAllLinesHigh) {
  Attach<CountingSource>();
  // The source stays at 0x379, so reads of 0x279 find no device and give 0xFF.
  a.state.inputPort = 0x279;
  CaptureSamples(a, 1);
  EXPECT_EQ(BlockWord(s.pc, 0xE6), 0x279);
  const uint8_t* image = Bytes();
  EXPECT_EQ(std::count(image + 16, image + 64912, 0xFF), static_cast<long>(kSampleCount));
  EXPECT_EQ(image[15], 0);
  EXPECT_EQ(image[64912], 0);
}

// A port that reads 0x50 for `goodReads` reads and then fails for good (EIO), 2 us a read.
class FailingPort : public PortSourceBase<FailingPort> {
 public:
  FailingPort(HeadlessHost& host, uint64_t goodReads) : host_(host), goodReads_(goodReads) {}
  uint8_t ReadStatus() {
    host_.Advance(2000);
    // The failure latches: later reads fail too, and `reads` counts only the good ones. With
    // goodReads 0 the very first read fails.
    if (reads >= goodReads_) failed_ = true;
    if (failed_) return 0xFF;
    ++reads;
    return 0x50;
  }
  // Tells a failed read apart from a genuine 0xFF, which the sample value alone cannot do.
  Result<void> LastRead() const {
    if (!failed_) return {};
    return Failure{Operation::ReadPort, EIO, "Testport"};
  }
  std::string Name() const override { return "Testport"; }
  uint64_t reads = 0;

 private:
  HeadlessHost& host_;
  uint64_t goodReads_;
  bool failed_ = false;
};

TEST_F(CaptureSamplesTest, APortThatFailsEndsTheCaptureOrTheTriggersWaitAndSaysWhy) {
  const struct {
    const char* what;
    bool waits;          // TRIGG's wait for a change from 0x50, which never comes
    uint64_t goodReads;
  } kCases[] = {
      {"START, within the capture", false, 1000},
      {"TRIGG, during the wait", true, 1000},
      {"TRIGG, at the wait's first read", true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FailingPort& source = Attach<FailingPort>(s.host, c.goodReads);
    // The port returns only 0x50 or 0xFF, so any sample written to the image would lower the count
    // of 0xA5 below.
    std::memset(Bytes() + 16, 0xA5, kSampleCount);
    // The cases share one analyzer; without the reset, the failure of the previous case could
    // satisfy the check.
    a.portReading = {};
    // The failed read's 0xFF differs from the reference 0x50 in bits 5 and 7, yet it must not pass
    // for the awaited change.
    const bool taken = c.waits ? CaptureSamplesOnChange(a, 1, StatusSample(0x50)) : CaptureSamples(a, 1);
    EXPECT_FALSE(taken);
    EXPECT_EQ(source.reads, c.goodReads);
    EXPECT_EQ(a.portReading, (Failure{Operation::ReadPort, EIO, "Testport"}));
    // The image keeps what it held: no sample of a capture that did not end.
    EXPECT_EQ(std::count(Bytes() + 16, Bytes() + 64912, 0xA5), static_cast<long>(kSampleCount));
  }
}

// The countdown after each read, seen through the loop's step hook: every read is followed by
// exactly delayCount steps before the next one.
class CountdownSteps : public CaptureSamplesTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(CountdownSteps, EachReadIsFollowedByDelayCountSteps) {
  const uint16_t delayCount = GetParam();
  CountingSource& source = Attach<CountingSource>();
  CaptureSamples(a, delayCount);
  // The total includes the countdown after the last read, which the per-read records cannot show.
  // For delay count 7 it is 454,272.
  EXPECT_EQ(CountingSource::countdownSteps, uint64_t{delayCount} * kSampleCount);
  ASSERT_EQ(source.stepsAtRead.size(), CountingSource::kRecordedReads);
  for (size_t i = 0; i < source.stepsAtRead.size(); ++i) {
    // Read i comes after i complete countdowns: with delay count 7, read 3 sees 21 steps.
    ASSERT_EQ(source.stepsAtRead[i], i * delayCount) << "read " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(, CountdownSteps, ::testing::Values(1, 2, 7),
                         [](const auto& p) { return "DelayCount" + std::to_string(p.param); });

TEST_F(CaptureSamplesTest, DelayCountZeroCountsDownAFullSixtyFiveThousandFiveHundredThirtySixSteps) {
  // No caller passes 0; the loop tests after subtracting, so it wraps to 65,536. Four samples
  // through the same loop keep the test short.
  CountingSource& source = Attach<CountingSource>();
  PortSample samples[4] = {};
  std::vector<TimeMark> marks;
  std::optional<uint64_t> origin;
  SampleRequest request;
  request.dst = samples;
  request.count = 4;
  // The leading :: reaches the global function; inside this namespace the plain name means the
  // test class above.
  request.countdownSteps = ::CountdownSteps(0);
  request.clock = &s.host;
  request.origin = &origin;
  request.marks = &marks;
  EXPECT_EQ(source.Sample(request).taken, 4u);
  EXPECT_EQ(CountingSource::countdownSteps, 4u * 65536u);
  ASSERT_EQ(source.stepsAtRead.size(), 4u);
  // Three countdowns precede the fourth read, 196,608 steps; the fourth countdown follows it and
  // brings the total to 262,144.
  EXPECT_EQ(source.stepsAtRead[3], 3u * 65536u);
  EXPECT_EQ(samples[3], StatusSample(4));
}

}  // namespace
