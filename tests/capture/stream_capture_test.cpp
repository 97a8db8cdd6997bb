#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "capture/spsc_ring.h"
#include "capture/stream_capture.h"
#include "capture/trigger_parser.h"
#include "ports/signal_generator.h"
#include "ports/steady_clock.h"
#include "support/kept_sink.h"
#include "support/manual_clock.h"

namespace {

// Read number i gives Level(i): busy_raw high for 50 reads from every multiple of 300,000.
uint8_t Level(uint64_t i) { return i % 300000 < 50 ? 0x8F : 0x0F; }

class PatternSource : public PortSourceBase<PatternSource> {
 public:
  uint8_t ReadStatus() { return Level(reads++); }
  std::string Name() const override { return "Muster"; }
  uint64_t reads = 0;
};

TEST(SpscRing, EverySlotArrivesOnceAndInOrder) {
  SpscRing<uint64_t> ring(8);
  constexpr uint64_t kCount = 200000;
  std::thread producer([&] {
    for (uint64_t i = 0; i < kCount;) {
      if (uint64_t* slot = ring.WriteSlot()) {
        *slot = i++;
        ring.Publish();
      } else {
        std::this_thread::yield();  // on one processor the reader runs only when this one gives way
      }
    }
  });
  uint64_t expected = 0;
  bool inOrder = true;
  while (expected < kCount) {
    if (const uint64_t* slot = ring.ReadSlot()) {
      inOrder = inOrder && *slot == expected;
      ++expected;
      ring.Release();
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.ReadSlot(), nullptr);
}

// The steps on the test's thread, and the aside (where the ring's chunks go to the selection) only
// once, after the first step at which `due` holds: a hand-over that stalled and caught up again.
class StalledHandOver : public StepRunner {
 public:
  explicit StalledHandOver(std::function<bool()> due) : due_(std::move(due)) {}
  void RunAlongside(const std::function<bool()>& step, uint64_t, const std::function<void()>& aside) override {
    while (step()) {
      if (handedOver_ || !due_()) continue;
      handedOver_ = true;
      aside();
    }
  }

 private:
  std::function<bool()> due_;
  bool handedOver_ = false;
};

// The sampler never waits for the selection: with the ring full it reads on and drops whole
// chunks, and the next chunk it hands over tells the selection how many, which the output tells
// as lost; every sample handed over keeps its number. At the end of a count no chunk follows the
// drops, and the output tells them all the same and ends where the count does.
TEST(StreamCapture, AFullRingDropsWholeChunksAndTheOutputTellsThemAsLost) {
  struct Case {
    const char* name;
    uint64_t chunks;    // the count, in chunks
    int handOverAfter;  // the step after which the ring is emptied (0: only after the last)
    uint64_t lostChunks;
  };
  // Chunks 0 and 1 fill the ring of two; the rest up to the hand-over are dropped.
  const Case cases[] = {
      {"in the middle", 9, 7, 5},
      {"at the end", 5, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatternSource source;
    SteadyClock clock;
    KeptSink sink;
    StreamCaptureSettings settings;
    settings.limits.samples = c.chunks * kChunkSamples;
    settings.ringChunks = 2;
    int steps = 0;
    StalledHandOver runner([&] { return ++steps == c.handOverAfter; });
    settings.runner = &runner;
    std::atomic<int> interrupt{0};
    const SamplingOutcome r = RunStreamCapture(source, clock, sink, settings, interrupt, nullptr);
    const uint64_t lost = c.lostChunks * kChunkSamples, all = c.chunks * kChunkSamples;
    EXPECT_EQ(r.ending, SamplingOutcome::Ending::Complete);
    EXPECT_EQ(source.reads, all) << "the port is read on while the ring is full";
    EXPECT_EQ(r.taken, all);
    EXPECT_EQ(r.samples, all);
    EXPECT_EQ(r.lostInAll, lost);
    EXPECT_EQ(r.lostInOutput, lost);
    ASSERT_EQ(sink.lost.size(), 1u);
    EXPECT_EQ(sink.lost[0], (std::pair<uint64_t, uint64_t>{2 * kChunkSamples, lost}));
    EXPECT_EQ(sink.end.samples, all);
    EXPECT_EQ(sink.end.lostSamples, lost);
    ASSERT_EQ(sink.samples.size(), all);
    bool inPlace = true;
    for (uint64_t n = 0; n < sink.samples.size(); ++n) {
      const bool dropped = n >= 2 * kChunkSamples && n < 2 * kChunkSamples + lost;
      inPlace = inPlace && sink.samples[n] == (dropped ? KeptSink::kLostSample : StatusSample(Level(n)));
    }
    EXPECT_TRUE(inPlace);
    EXPECT_TRUE(sink.timesRise) << "one time line";
  }
}

// A slow source takes one sample a step or none (a step that rests until its deadline): such an
// empty step between the drops and the next chunk must not lose the count of the drops.
TEST(StreamCapture, DropsBeforeAnEmptyStepOfASlowSourceAreToldWithTheNextChunk) {
  ManualClock clock;
  SignalGenerator generator(clock, Duration::Milliseconds(10));
  KeptSink sink;
  StreamCaptureSettings settings;
  settings.limits.samples = 6;
  settings.ringChunks = 2;
  // Samples 0 and 1 fill the ring, 2 and 3 are dropped (read at 30 and 40 ms, after a warm-up read).
  StalledHandOver runner([&] { return clock.NowNs() >= 40000000; });
  settings.runner = &runner;
  std::atomic<int> interrupt{0};
  const SamplingOutcome r = RunStreamCapture(generator, clock, sink, settings, interrupt, nullptr);
  EXPECT_EQ(r.ending, SamplingOutcome::Ending::Complete);
  EXPECT_EQ(r.lostInAll, 2u);
  ASSERT_EQ(sink.lost.size(), 1u);
  EXPECT_EQ(sink.lost[0], (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_EQ(sink.end.samples, 6u);
  EXPECT_EQ(sink.end.lostSamples, 2u);
}

TEST(StreamCapture, TheTriggeredOutputHoldsTheSamplesAroundTheTriggerInOrder) {
  PatternSource source;
  SteadyClock clock;
  KeptSink sink;
  StreamCaptureSettings settings;
  settings.limits.trigger = *ParseTrigger("busy_raw=r", LineSelection::Screen());
  settings.limits.pretrigger = 5000;
  settings.limits.samples = 100000;
  std::atomic<int> interrupt{0};
  const SamplingOutcome r = RunStreamCapture(source, clock, sink, settings, interrupt, nullptr);
  EXPECT_EQ(r.ending, SamplingOutcome::Ending::Complete);
  EXPECT_EQ(r.triggerSample, 5000u);
  EXPECT_EQ(sink.trigger, 5000u);
  EXPECT_EQ(sink.start.sourceName, "Muster");
  ASSERT_EQ(sink.samples.size(), 100000u);
  // The first rise the search may take is the one at 300,000 (the one at read 0 is no rise).
  for (size_t i = 0; i < sink.samples.size(); ++i) {
    ASSERT_EQ(sink.samples[i], StatusSample(Level(300000 - 5000 + i))) << i;
  }
  EXPECT_TRUE(sink.timesRise);
  EXPECT_EQ(sink.ends, 1);
  EXPECT_EQ(r.samples, 100000u);
  EXPECT_GE(r.taken, 395000u);
}

// A port read that takes 1.37 us on the test's clock, stamped like every slow source; every 4,096th
// read is held up by 60 us (the system took the processor away).
class SlowPort : public PortSourceBase<SlowPort> {
 public:
  static constexpr bool kStamped = true;
  explicit SlowPort(ManualClock& host) : host_(host) {}
  uint8_t ReadStatus() {
    host_.Advance(reads % kChunkSamples == 0 ? 61370 : 1370);
    readAt.push_back(host_.NowNs());
    return Level(reads++);
  }
  std::string Name() const override { return "Langsam"; }
  uint64_t reads = 0;
  std::vector<uint64_t> readAt;

 private:
  ManualClock& host_;
};

TEST(StreamCapture, EverySampleIsPlacedAtTheTimeOfItsReadAcrossChunksAndHoldUps) {
  ManualClock host;
  SlowPort port(host);
  KeptSink sink;
  StreamCaptureSettings settings;
  settings.limits.samples = 5 * kChunkSamples + 77;
  InlineStepRunner runner(host);  // the test's clock moves with the reads alone
  settings.runner = &runner;
  std::atomic<int> interrupt{0};
  const SamplingOutcome r = RunStreamCapture(port, host, sink, settings, interrupt, nullptr);
  ASSERT_EQ(r.samples, *settings.limits.samples);
  // One read before the first sample warms the way to the port; it is no sample.
  ASSERT_EQ(port.readAt.size(), r.samples + 1);
  // The output's time of each sample is its read's, counted from the first.
  TimeLineView::Walker times(sink.line.View());
  for (uint64_t i = 0; i < r.samples; ++i)
    ASSERT_EQ(times.TimeOf(i), Duration::Nanoseconds(static_cast<int64_t>(port.readAt[i + 1] - port.readAt[1]))) << i;
  // Each held-up read (reads 4,096, 8,192, …: samples 4,095, 8,191, …) is a gap between the read
  // before it and itself.
  ASSERT_EQ(sink.gaps.size(), 5u);
  for (size_t k = 0; k < sink.gaps.size(); ++k) {
    EXPECT_EQ(sink.gaps[k].endSample, (k + 1) * kChunkSamples - 1);
    EXPECT_EQ(sink.gaps[k].length, Duration::Nanoseconds(61370));
  }
  EXPECT_EQ(r.gaps, 5u);
  EXPECT_EQ(r.longestGap, Duration::Nanoseconds(61370));
}

TEST(StreamCapture, AWriterThatCannotKeepUpLosesWholeChunksAndTheRestStaysInPlace) {
  PatternSource source;
  SteadyClock clock;
  KeptSink sink(std::chrono::milliseconds(2));
  StreamCaptureSettings settings;
  settings.limits.samples = 2000000;
  settings.ringChunks = 4;
  std::atomic<int> interrupt{0};
  const SamplingOutcome r = RunStreamCapture(source, clock, sink, settings, interrupt, nullptr);
  EXPECT_EQ(r.ending, SamplingOutcome::Ending::Complete);
  EXPECT_GT(r.lostInAll, 0u);
  uint64_t lostInSink = 0;
  for (const auto& [first, count] : sink.lost) {
    EXPECT_EQ(first % kChunkSamples, 0u) << "whole chunks";
    lostInSink += count;
  }
  EXPECT_EQ(lostInSink, r.lostInOutput);
  EXPECT_EQ(sink.end.lostSamples, r.lostInOutput);
  EXPECT_EQ(sink.samples.size(), sink.end.samples) << "lost samples count in the length";
  // Every sample written is the one read at its number: a loss shifts nothing.
  bool inPlace = true;
  size_t span = 0;
  for (uint64_t n = 0; n < sink.samples.size(); ++n) {
    while (span < sink.lost.size() && n >= sink.lost[span].first + sink.lost[span].second) ++span;
    const bool lost = span < sink.lost.size() && n >= sink.lost[span].first;
    inPlace = inPlace && (lost || sink.samples[n] == StatusSample(Level(n)));
  }
  EXPECT_TRUE(inPlace);
  EXPECT_TRUE(sink.timesRise);
}

TEST(StreamCapture, AnInterruptEndsTheOutputWhereTheSamplerStopped) {
  PatternSource source;
  SteadyClock clock;
  KeptSink sink;
  StreamCaptureSettings settings;  // no count: until interrupted
  std::atomic<int> interrupt{0};
  std::vector<SamplingProgress> reports;
  settings.reportEvery = Duration::Milliseconds(30);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    interrupt = SIGINT;
  });
  const SamplingOutcome r =
      RunStreamCapture(source, clock, sink, settings, interrupt, [&](const SamplingProgress& p) { reports.push_back(p); });
  stopper.join();
  EXPECT_EQ(r.ending, SamplingOutcome::Ending::Interrupted);
  EXPECT_TRUE(sink.end.interrupted);
  EXPECT_EQ(sink.end.samples, r.samples);
  EXPECT_GE(reports.size(), 2u);
  for (size_t k = 1; k < reports.size(); ++k) EXPECT_GE(reports[k].taken, reports[k - 1].taken);
}

// The pattern's reads, of which the first `goodReads` succeed and every later one fails.
class FailingPort : public PortSourceBase<FailingPort> {
 public:
  explicit FailingPort(uint64_t goodReads) : goodReads_(goodReads) {}
  uint8_t ReadStatus() {
    if (reads == goodReads_) {
      failed_.store(true);
      return 0xFF;  // what a failed read leaves; never a sample
    }
    return Level(reads++);
  }
  bool Failed() const { return failed_.load(); }
  Result<void> LastRead() const {
    if (!Failed()) return {};
    return Failure{Operation::ReadPort, EIO, "Testport"};
  }
  std::string Name() const override { return "Testport"; }
  uint64_t reads = 0;

 private:
  uint64_t goodReads_;
  std::atomic<bool> failed_{false};
};

// A sink whose first block waits until the port has failed, so that the sampler has read on past
// the end of the output before the writer knows where that end is.
class WaitsForTheFault : public KeptSink {
 public:
  explicit WaitsForTheFault(const FailingPort& port) : port_(port) {}
  Result<void> Append(const SampleBlock& b) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!port_.Failed() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return KeptSink::Append(b);
  }

 private:
  const FailingPort& port_;
};

// A port that fails ends the output at its last good read, with the fault in the sink's end; an
// output that had not begun (the trigger still awaited) gets nothing. A read that fails after the
// last sample the output wanted takes nothing from it: the capture is complete.
TEST(StreamCapture, APortThatFailsEndsTheOutputAtItsLastGoodRead) {
  using Ending = SamplingOutcome::Ending;
  const Failure fault{Operation::ReadPort, EIO, "Testport"};
  const struct Case {
    const char* what;
    uint64_t goodReads;
    const char* trigger;  // nullptr for none
    uint64_t pretrigger;
    std::optional<uint64_t> samples;
    bool sinkWaitsForTheFault;
    Ending ending;
    uint64_t firstRead;   // of the output
    uint64_t written;     // samples in the output (0: it never began)
    bool faultInTheEnd;
  } cases[] = {
      {"no trigger", 20000, nullptr, 0, std::nullopt, false, Ending::PortFailed, 0, 20000, true},
      {"trigger never met", 20000, "select=1", 0, std::nullopt, false, Ending::PortFailed, 0, 0, false},
      {"after the trigger", 400000, "busy_raw=r", 1000, std::nullopt, false, Ending::PortFailed, 299000, 101000, true},
      {"before the trigger, pretrigger held", 250000, "busy_raw=r", 1000, std::nullopt, false, Ending::PortFailed, 0, 0,
       false},
      {"after the output's end", 20000, "busy_raw=1", 0, 5000, true, Ending::Complete, 0, 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingPort port(c.goodReads);
    SteadyClock clock;
    std::unique_ptr<KeptSink> sink =
        c.sinkWaitsForTheFault ? std::make_unique<WaitsForTheFault>(port) : std::make_unique<KeptSink>();
    StreamCaptureSettings settings;
    if (c.trigger)
      settings.limits.trigger = *ParseTrigger(c.trigger, LineSelection::Screen());
    settings.limits.pretrigger = c.pretrigger;
    settings.limits.samples = c.samples;
    std::atomic<int> interrupt{0};
    const SamplingOutcome r = RunStreamCapture(port, clock, *sink, settings, interrupt, nullptr);
    EXPECT_EQ(r.ending, c.ending);
    EXPECT_EQ(r.portReading, c.ending == Ending::PortFailed ? Result<void>(fault) : Result<void>());
    EXPECT_EQ(r.began, c.written != 0);
    EXPECT_EQ(r.samples, c.written);
    EXPECT_EQ(sink->begins, c.written != 0 ? 1 : 0);
    EXPECT_EQ(sink->ends, c.written != 0 ? 1 : 0);
    ASSERT_EQ(sink->samples.size(), c.written);
    EXPECT_EQ(sink->end.samples, c.written);
    EXPECT_EQ(sink->end.portReading, c.faultInTheEnd ? Result<void>(fault) : Result<void>());
    EXPECT_FALSE(sink->end.interrupted);
    bool inPlace = true;
    for (uint64_t n = 0; n < c.written; ++n)
      inPlace = inPlace && sink->samples[n] == StatusSample(Level(c.firstRead + n));
    EXPECT_TRUE(inPlace) << "every sample is the read of its number, none the 0xFF of the failed one";
    if (c.sinkWaitsForTheFault) {
      EXPECT_TRUE(port.Failed()) << "the sampler did not read on to the fault";
    }
  }
}

// A slow port whose reads take 1.37 us on the test's clock, the first `goodReads` of them good;
// the read that fails comes 500 us late (the system held it up) and is stamped as well.
class SlowFailingPort : public PortSourceBase<SlowFailingPort> {
 public:
  static constexpr bool kStamped = true;
  SlowFailingPort(ManualClock& host, uint64_t goodReads) : host_(host), goodReads_(goodReads) {}
  uint8_t ReadStatus() {
    if (reads == goodReads_) {
      host_.Advance(500000);
      failed_ = true;
      return 0xFF;
    }
    host_.Advance(1370);
    readAt.push_back(host_.NowNs());
    return Level(reads++);
  }
  Result<void> LastRead() const {
    if (!failed_) return {};
    return Failure{Operation::ReadPort, EIO, "Langsam"};
  }
  std::string Name() const override { return "Langsam"; }
  uint64_t reads = 0;
  std::vector<uint64_t> readAt;

 private:
  ManualClock& host_;
  uint64_t goodReads_;
  bool failed_ = false;
};

// The output ends one read after its last good read, as every run of reads does, not after the
// read that failed.
TEST(StreamCapture, TheOutputOfAFailedPortEndsOneReadAfterItsLastGoodRead) {
  ManualClock host;
  SlowFailingPort port(host, 3 * kChunkSamples + 500);
  KeptSink sink;
  InlineStepRunner runner(host);
  StreamCaptureSettings settings;
  settings.runner = &runner;
  std::atomic<int> interrupt{0};
  const SamplingOutcome r = RunStreamCapture(port, host, sink, settings, interrupt, nullptr);
  ASSERT_EQ(r.ending, SamplingOutcome::Ending::PortFailed);
  // The first read warms the way to the port and is no sample.
  ASSERT_EQ(r.samples, port.reads - 1);
  ASSERT_EQ(sink.end.samples, r.samples);
  const auto lastGood = Duration::Nanoseconds(static_cast<int64_t>(port.readAt.back() - port.readAt[1]));
  EXPECT_EQ(sink.end.length, lastGood + Duration::Nanoseconds(1370));
  EXPECT_EQ(r.length, sink.end.length);
}

}  // namespace
