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

// A capture's status bytes through the generator's own sampling loop.
std::vector<uint8_t> SampleStatus(SignalGenerator& generator, Clock& clock, std::vector<TimeMark>& marks,
                                  uint32_t count = kCaptureSamples) {
  std::vector<PortSample> samples(count);
  std::optional<uint64_t> origin;
  SampleRequest request;
  request.dst = samples.data();
  request.count = count;
  request.countdownSteps = CountdownSteps(2);
  request.clock = &clock;
  request.origin = &origin;
  request.marks = &marks;
  const SampleRun run = generator.Sample(request);
  EXPECT_EQ(run.taken, count);
  EXPECT_TRUE(run.reading.ok());
  std::vector<uint8_t> status;
  for (const PortSample s : samples) status.push_back(StatusByte(s));
  return status;
}

std::vector<uint8_t> Capture(uint64_t startNs) {
  ManualClock clock;
  SignalGenerator generator(clock);
  clock.Advance(startNs);
  std::vector<TimeMark> marks;
  return SampleStatus(generator, clock, marks);
}

TEST(SignalGenerator, ReadsArePacedTwoMicrosecondsApartAndFollowTheLevelFunction) {
  ManualClock clock;
  clock.Advance(123);
  SignalGenerator generator(clock);  // starts at 123 ns
  clock.Advance(4 * kMs);
  std::vector<TimeMark> marks;
  const std::vector<uint8_t> samples = SampleStatus(generator, clock, marks);
  EXPECT_EQ(clock.NowNs(), 123 + 4 * kMs + (kCaptureSamples - 1) * kSampleNs);
  for (uint32_t k = 0; k < kCaptureSamples; ++k) {
    ASSERT_EQ(samples[k], SignalGenerator::LevelAt(4 * kMs + k * kSampleNs)) << k;
  }
  // A read that comes late (the process was held up, even briefly) is taken when it comes, with
  // the level of that moment, as on a real port; the next one follows a read interval later.
  clock.Advance(kMs / 2);
  const uint64_t late = clock.NowNs();
  marks.clear();
  const std::vector<uint8_t> two = SampleStatus(generator, clock, marks, 2);
  EXPECT_EQ(two[0], SignalGenerator::LevelAt(late - 123));
  EXPECT_EQ(two[1], SignalGenerator::LevelAt(late + kSampleNs - 123));
  EXPECT_EQ(clock.NowNs(), late + kSampleNs);
}

// A single read outside the sampling loop (the live readout) takes the level of the moment and
// waits for no slot, however slow the pace; nor does it move the reads of the loop.
TEST(SignalGenerator, ASingleReadWaitsForNoSlot) {
  ManualClock clock;
  SignalGenerator generator(clock, Duration::Milliseconds(1000));
  std::vector<TimeMark> marks;
  (void)SampleStatus(generator, clock, marks, 1);  // the loop's first read: at once
  const uint64_t afterLoop = clock.NowNs();
  clock.Advance(SignalGenerator::kBurstStartNs + 1000);  // into a burst: bit 7 high
  const uint64_t now = clock.NowNs();
  EXPECT_EQ(*generator.Read(), SignalGenerator::LevelAt(now));
  EXPECT_EQ(*generator.Read() & SignalGenerator::kBurstBit, SignalGenerator::kBurstBit);
  EXPECT_EQ(clock.NowNs(), now);
  (void)SampleStatus(generator, clock, marks, 1);
  EXPECT_EQ(clock.NowNs(), afterLoop + 1000000000) << "the loop's next read is a pace after its last";
}

// A pace of its own, to the picosecond: the grid does not drift by the rounding of each read.
TEST(SignalGenerator, KeepsAPaceThatIsNoWholeNumberOfNanoseconds) {
  ManualClock clock;
  SignalGenerator generator(clock, Duration::Picoseconds(1372500));
  std::vector<TimeMark> marks;
  const std::vector<uint8_t> samples = SampleStatus(generator, clock, marks);
  // The last read at (n - 1) x 1.3725 us, rounded up to the nanosecond the clock counts.
  EXPECT_EQ(clock.NowNs(), ((kCaptureSamples - 1) * uint64_t{1372500} + 999) / 1000);
  for (uint32_t k = 0; k < kCaptureSamples; k += 997) {
    ASSERT_EQ(samples[k], SignalGenerator::LevelAt(k * uint64_t{1372500} / 1000)) << k;
  }
  // Paced, it stamps every read: each read's mark is the moment it was taken, and the capture's
  // mean period is the pace (the clock counts whole nanoseconds).
  ASSERT_EQ(marks.size(), kCaptureSamples + 1);
  EXPECT_EQ(marks[1000].time, Duration::Nanoseconds((1000 * int64_t{1372500} + 999) / 1000));
  EXPECT_NEAR(static_cast<double>(TimeLine(marks).MeanPeriod().Picoseconds()), 1372500.0, 1.0);
}

// At a pace far longer than a run may last (a read a second, runs of 4 ms, as the sampler makes
// them), a run ends at its deadline before a read it would have to wait for, resting rather than
// spinning; the reads still come a pace apart, each stamped when it was taken, and a run of one
// reading ends as far after it as it came after the one before (or after the origin).
TEST(SignalGenerator, AtASlowPaceARunKeepsToItsDeadlineAndRestsThroughTheWait) {
  constexpr uint64_t kPaceNs = 1000000000, kRunNs = 4 * kMs;
  const auto at = [](uint64_t ns) { return Duration::Nanoseconds(static_cast<int64_t>(ns)); };
  ManualClock clock;
  clock.Advance(7 * kMs);
  SignalGenerator generator(clock, at(kPaceNs));
  std::optional<uint64_t> origin;
  std::vector<TimeMark> marks;
  PortSample sample = 0;
  uint64_t taken = 0;
  Duration previous;
  const auto run = [&] {
    SampleRequest r;
    r.dst = &sample;
    r.count = 1;
    r.clock = &clock;
    r.origin = &origin;
    r.firstSample = taken;
    r.previousStamp = previous;
    r.deadlineNs = clock.NowNs() + kRunNs;
    r.warmUp = !origin.has_value();
    r.marks = &marks;
    const uint32_t got = generator.Sample(r).taken;
    taken += got;
    if (got != 0) previous = marks[marks.size() - 2].time;
    return got;
  };
  const uint64_t start = clock.NowNs();
  // The warm-up read comes at once; the first sample's a pace later, far past the deadline.
  EXPECT_EQ(run(), 0u);
  EXPECT_EQ(origin, start);
  EXPECT_EQ(clock.NowNs(), start + kRunNs);
  EXPECT_TRUE(marks.empty());

  for (const uint64_t sampleNumber : {0, 1}) {
    int emptyRuns = 0;
    while (run() == 0) ASSERT_LT(++emptyRuns, 1000);
    SCOPED_TRACE(sampleNumber);
    // Runs of 4 ms until the slot lies within 1 ms after the deadline (4 ms before it).
    EXPECT_EQ(emptyRuns, sampleNumber == 0 ? 248 : 249);
    const Duration stamp = at((sampleNumber + 1) * kPaceNs);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], (TimeMark{sampleNumber, stamp}));
    EXPECT_EQ(marks[1], (TimeMark{sampleNumber + 1, stamp + at(kPaceNs)}));
    EXPECT_EQ(StatusByte(sample), SignalGenerator::LevelAt(start - 7 * kMs + (sampleNumber + 1) * kPaceNs));
    marks.clear();
  }
  // Of the two paces only the last half millisecond before each read was spun.
  EXPECT_EQ(clock.spunNs, 2 * SignalGenerator::kSpinNs);
  EXPECT_EQ(clock.restedNs + clock.spunNs, 2 * kPaceNs);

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

// --- the whole connector: data and control lines -------------------------------------------

// The middle of half bit `n` of the burst (counted from its first bit), in ns since the start.
uint64_t HalfBitMiddleNs(uint64_t n) {
  return SignalGenerator::kBurstStartNs + (2 * n + 1) * 1000000000 / (4 * SignalGenerator::kBaud);
}
// The middle of half bit `h` (0..21) of byte `i`'s slot: start bit 0-1, data 2-17, stop bit 18-19.
uint64_t InByteNs(uint64_t i, uint64_t h) {
  return HalfBitMiddleNs(2 * SignalGenerator::kLeadBits + 2 * SignalGenerator::kBitsPerByte * i + h);
}

TEST(SignalGenerator, DataAndControlLinesAtTheLandmarksOfABurst) {
  using G = SignalGenerator;
  const uint64_t last = G::kText.size() - 1;
  const uint8_t strobe = G::kControlRest | G::kStrobeBit;
  struct Case {
    const char* what;
    uint64_t ns;
    uint8_t data, control;
  };
  const Case cases[] = {
      {"rest before the burst", 1 * kMs, 0x00, G::kControlRest},
      {"lead clock bits", HalfBitMiddleNs(1), 0x00, G::kControlRest},
      {"first start bit", InByteNs(0, 0), 'H', G::kControlRest},
      {"first byte's data bits", InByteNs(0, 9), 'H', G::kControlRest},
      {"first half of its stop bit", InByteNs(0, 18), 'H', strobe},
      {"second half of its stop bit", InByteNs(0, 19), 'H', G::kControlRest},
      {"its gap bit (the pulse on bit 6)", InByteNs(0, 20), 'H', G::kControlRest},
      {"end of its gap bit", InByteNs(0, 21), 'H', G::kControlRest},
      {"second start bit", InByteNs(1, 0), 'a', G::kControlRest},
      {"last byte's stop bit", InByteNs(last, 18), '\n', strobe},
      {"last byte's gap bit", InByteNs(last, 21), '\n', G::kControlRest},
      {"trail clock bits", InByteNs(last + 1, 1), 0x00, G::kControlRest},
      {"rest after the burst", 60 * kMs, 0x00, G::kControlRest},
      {"next period's first stop bit", G::kPeriodNs + InByteNs(0, 18), 'H', strobe},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(G::DataAt(c.ns), c.data) << c.what;
    EXPECT_EQ(G::ControlAt(c.ns), c.control) << c.what;
  }
  // The register inversions: nStrobe low at the pin reads 1; nInit high reads 1, nSelectIn low reads 1.
  EXPECT_EQ(G::kControlRest ^ G::kControlInverted, 0x07) << "nStrobe, nAutoFd, nInit high; nSelectIn low";
  EXPECT_EQ(strobe ^ G::kControlInverted, 0x06) << "nStrobe low as well";
}

// A capture of all three registers at the fake port's 1.37 us a read, two bursts long.
struct Connector {
  std::vector<uint8_t> data, status, control;
};
Connector SampleConnector(uint64_t periodNs, uint64_t count) {
  Connector c;
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t t = k * periodNs;
    c.data.push_back(SignalGenerator::DataAt(t));
    c.status.push_back(SignalGenerator::LevelAt(t));
    c.control.push_back(SignalGenerator::ControlAt(t));
  }
  return c;
}

// A parallel receiver clocked by nStrobe's falling edge takes the byte on D0-D7 there. The strobe
// lies inside its byte's serial frame, after the start bit with the byte already on the data lines,
// long enough to be seen at a port's pace, and over before the byte's pulse on bit 6 begins. Bit 4 of the
// same capture still decodes as the serial text.
TEST(SignalGenerator, AParallelReceiverClockedByNStrobeReadsTheText) {
  constexpr uint64_t kReadNs = 1370;
  const Connector c = SampleConnector(kReadNs, 2 * SignalGenerator::kPeriodNs / kReadNs);
  std::string parallel;
  size_t byteSince = 0, strobeStart = 0, strobes = 0;
  bool pulseDue = false;  // a strobe has ended and its byte's pulse on bit 6 has not come yet
  for (size_t k = 1; k < c.status.size(); ++k) {
    const bool serialFell =
        (c.status[k - 1] & SignalGenerator::kSerialBit) && !(c.status[k] & SignalGenerator::kSerialBit);
    if (c.data[k] != c.data[k - 1] && c.data[k] != 0) {
      ASSERT_TRUE(serialFell) << "a byte comes onto the data lines with its start bit, at sample " << k;
      byteSince = k;
    }
    const bool strobeBefore = c.control[k - 1] & SignalGenerator::kStrobeBit;
    const bool strobeNow = c.control[k] & SignalGenerator::kStrobeBit;
    if (!strobeBefore && strobeNow) {  // nStrobe falls at the pin
      ASSERT_FALSE(pulseDue) << "the strobe before this one had no pulse after it, at " << k;
      ++strobes;
      strobeStart = k;
      ASSERT_GT(byteSince, 0u) << "a strobe before any byte, at sample " << k;
      // The start bit and eight data bits since the byte came: it has settled.
      ASSERT_GE(k - byteSince, 9 * uint64_t{1000000000} / SignalGenerator::kBaud / kReadNs) << k;
      ASSERT_TRUE(c.status[k] & SignalGenerator::kSerialBit) << "the strobe falls in the stop bit, at " << k;
      parallel += static_cast<char>(c.data[k]);
    }
    if (strobeNow) {
      ASSERT_TRUE(c.status[k] & SignalGenerator::kPulseBit) << "the strobe and the pulse on bit 6 overlap at " << k;
    }
    if (strobeBefore && !strobeNow) {
      ASSERT_GE(k - strobeStart, 20u) << "a strobe of only " << k - strobeStart << " reads";
      ASSERT_EQ(c.data[k], static_cast<uint8_t>(parallel.back())) << "the byte stays through the strobe";
      pulseDue = true;
    }
    if ((c.status[k - 1] & SignalGenerator::kPulseBit) && !(c.status[k] & SignalGenerator::kPulseBit)) {
      ASSERT_TRUE(pulseDue) << "a pulse on bit 6 without a strobe before it, at " << k;
      pulseDue = false;
    }
  }
  EXPECT_FALSE(pulseDue) << "the last strobe had no pulse after it";
  const std::string twice = std::string(SignalGenerator::kText) + std::string(SignalGenerator::kText);
  EXPECT_EQ(strobes, twice.size());
  EXPECT_EQ(parallel, twice);
  const Uart uart = DecodeUart(c.status, SignalGenerator::kSerialBit, 1e9 / SignalGenerator::kBaud / kReadNs);
  EXPECT_EQ(uart.text, twice);
  EXPECT_EQ(uart.framingErrors, 0);
}

// Outside the bursts the data lines read 0x00 and the control lines rest; inside, only nStrobe moves.
TEST(SignalGenerator, DataAndControlMoveOnlyDuringTheBurst) {
  for (uint64_t t = 0; t < 2 * SignalGenerator::kPeriodNs; t += 997) {
    const bool inBurst = (SignalGenerator::LevelAt(t) & SignalGenerator::kBurstBit) != 0;
    const uint8_t control = SignalGenerator::ControlAt(t);
    ASSERT_EQ(control & ~SignalGenerator::kStrobeBit, SignalGenerator::kControlRest) << t;
    if (!inBurst) {
      ASSERT_EQ(SignalGenerator::DataAt(t), 0x00) << t;
      ASSERT_EQ(control, SignalGenerator::kControlRest) << t;
    }
  }
}
