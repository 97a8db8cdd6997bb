#include "ports/signal_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/manual_clock.h"

namespace {
constexpr uint64_t kMs = 1000000;
constexpr uint64_t kSampleNs = 2000;
constexpr uint32_t kCaptureSamples = 64896;

// A plain UART receiver, 8N1, on one bit of a sampled trace: waits for the line idle high, takes
// a falling edge as the start bit, checks the start bit at its middle, reads the eight data bits
// (LSB first) and the stop bit at their middles. Frames whose start or stop bit is wrong are
// counted and dropped.
struct Uart {
  std::string text;
  int framingErrors = 0;
};

Uart DecodeUart(const std::vector<uint8_t>& samples, uint8_t mask, double samplesPerBit) {
  Uart out;
  auto level = [&](double position) {
    return (samples[static_cast<size_t>(position)] & mask) != 0;
  };
  bool idleSeen = false;
  size_t i = 1;
  while (i < samples.size()) {
    const bool now = (samples[i] & mask) != 0, before = (samples[i - 1] & mask) != 0;
    if (before && !now && idleSeen) {
      const double start = static_cast<double>(i);
      if (start + 9.5 * samplesPerBit >= static_cast<double>(samples.size())) break;
      if (level(start + 0.5 * samplesPerBit)) {  // a glitch, not a start bit
        ++i;
        continue;
      }
      int byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (level(start + (1.5 + bit) * samplesPerBit)) byte |= 1 << bit;
      }
      if (level(start + 9.5 * samplesPerBit)) {
        out.text += static_cast<char>(byte);
      } else {
        ++out.framingErrors;
      }
      i = static_cast<size_t>(start + 9.5 * samplesPerBit);
      continue;
    }
    if (now) idleSeen = true;
    ++i;
  }
  return out;
}

std::vector<uint8_t> Capture(uint64_t startNs) {
  ManualClock clock;
  SignalGenerator generator(clock);
  clock.Advance(startNs);
  std::vector<uint8_t> samples(kCaptureSamples);
  std::vector<TimeMark> marks;
  generator.Sample(samples.data(), kCaptureSamples, 2, clock, marks);
  return samples;
}

TEST(SignalGenerator, ReadsArePacedTwoMicrosecondsApartAndFollowTheLevelFunction) {
  ManualClock clock;
  clock.Advance(123);
  SignalGenerator generator(clock);  // starts at 123 ns
  clock.Advance(4 * kMs);
  std::vector<uint8_t> samples(kCaptureSamples);
  std::vector<TimeMark> marks;
  generator.Sample(samples.data(), kCaptureSamples, 2, clock, marks);
  EXPECT_EQ(clock.NowNs(), 123 + 4 * kMs + (kCaptureSamples - 1) * kSampleNs);
  for (uint32_t k = 0; k < kCaptureSamples; ++k) {
    ASSERT_EQ(samples[k], SignalGenerator::LevelAt(4 * kMs + k * kSampleNs)) << k;
  }
  // A read that comes late (the process was held up, even briefly) is taken when it comes, with
  // the level of that moment, as on a real port; the next one follows a read interval later.
  clock.Advance(kMs / 2);
  const uint64_t late = clock.NowNs();
  EXPECT_EQ(generator.Read(), SignalGenerator::LevelAt(late - 123));
  EXPECT_EQ(clock.NowNs(), late);
  generator.Read();
  EXPECT_EQ(clock.NowNs(), late + kSampleNs);
}

// A pace of its own, to the picosecond: the grid does not drift by the rounding of each read.
TEST(SignalGenerator, KeepsAPaceThatIsNoWholeNumberOfNanoseconds) {
  ManualClock clock;
  SignalGenerator generator(clock, Duration::Picoseconds(1372500));
  std::vector<uint8_t> samples(kCaptureSamples);
  std::vector<TimeMark> marks;
  generator.Sample(samples.data(), kCaptureSamples, 2, clock, marks);
  // The last read at (n - 1) x 1.3725 us, rounded up to the nanosecond the clock counts.
  EXPECT_EQ(clock.NowNs(), ((kCaptureSamples - 1) * uint64_t{1372500} + 999) / 1000);
  for (uint32_t k = 0; k < kCaptureSamples; k += 997) {
    ASSERT_EQ(samples[k], SignalGenerator::LevelAt(k * uint64_t{1372500} / 1000)) << k;
  }
  // The capture's timing says the same: the mean period of its blocks (the end is read right after
  // the last read, so the capture spans n - 1 periods: 0.0015 % short).
  EXPECT_NEAR(static_cast<double>(SampleTiming(marks).MeanPeriod().Picoseconds()), 1372500.0, 1372500.0 * 1e-4);
}

TEST(SignalGenerator, IsDeterministicForAGivenClock) {
  EXPECT_EQ(Capture(37 * kMs), Capture(37 * kMs));
  EXPECT_EQ(Capture(0), Capture(SignalGenerator::kPeriodNs));  // and repeats every 100 ms
}

TEST(SignalGenerator, BetweenBurstsEveryLineRestsAndBitsZeroToThreeNeverMove) {
  for (uint64_t t = 0; t < 2 * SignalGenerator::kPeriodNs; t += 1000) {
    const uint8_t level = SignalGenerator::LevelAt(t);
    ASSERT_EQ(level & 0x0F, SignalGenerator::kLowBits) << t;
    const uint64_t inPeriod = t % SignalGenerator::kPeriodNs;
    const bool inBurst = inPeriod >= SignalGenerator::kBurstStartNs &&
                         inPeriod < SignalGenerator::kBurstStartNs + SignalGenerator::kBurstNs;
    ASSERT_EQ((level & 0x80) != 0, inBurst) << t;
    if (!inBurst) {
      ASSERT_EQ(level, SignalGenerator::kRest) << t;
    }
  }
  // A capture from the start sees the lines at rest first.
  EXPECT_EQ(SignalGenerator::LevelAt(0), SignalGenerator::kRest);
  EXPECT_EQ(SignalGenerator::kRest & 0x80, 0);
}

TEST(SignalGenerator, TheClockRunsAndThePulsesComeOnlyDuringTheBurst) {
  const std::vector<uint8_t> samples = Capture(0);
  const uint64_t burstEnd = SignalGenerator::kBurstStartNs + SignalGenerator::kBurstNs;
  int clockEdges = 0, clockEdgesOutside = 0, pulses = 0, pulsesOutside = 0;
  for (size_t k = 1; k < samples.size(); ++k) {
    const uint64_t t = (k * kSampleNs) % SignalGenerator::kPeriodNs;
    const bool inBurst = t >= SignalGenerator::kBurstStartNs && t <= burstEnd;
    if ((samples[k] ^ samples[k - 1]) & 0x20) (inBurst ? clockEdges : clockEdgesOutside)++;
    if ((samples[k - 1] & 0x40) && !(samples[k] & 0x40)) (inBurst ? pulses : pulsesOutside)++;
  }
  // Two bursts in the capture; the clock changes every 4 of the 224 bit times of a burst, and
  // it starts with a rising edge and ends low: 56 edges each.
  EXPECT_EQ(clockEdges, 2 * 56);
  EXPECT_EQ(clockEdgesOutside, 0);
  EXPECT_EQ(pulses, 2 * static_cast<int>(SignalGenerator::kText.size()));
  EXPECT_EQ(pulsesOutside, 0);
}

TEST(SignalGenerator, SerialFramesOnBitFourDecodeToItsText) {
  const double samplesPerBit = 1e9 / SignalGenerator::kBaud / kSampleNs;
  const Uart uart = DecodeUart(Capture(0), 0x10, samplesPerBit);
  EXPECT_EQ(uart.framingErrors, 0);
  EXPECT_EQ(uart.text, std::string(SignalGenerator::kText) + std::string(SignalGenerator::kText));
}

TEST(SignalGenerator, EveryCaptureHoldsOneCompleteBurstWhereverItStarts) {
  const double samplesPerBit = 1e9 / SignalGenerator::kBaud / kSampleNs;
  for (uint64_t start = 0; start < SignalGenerator::kPeriodNs; start += 3 * kMs + 333) {
    const Uart uart = DecodeUart(Capture(start), 0x10, samplesPerBit);
    EXPECT_NE(uart.text.find(SignalGenerator::kText), std::string::npos) << "capture from " << start << " ns";
  }
}

}  // namespace
