#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_selection.h"
#include "capture/trigger_parser.h"
#include "support/kept_sink.h"

namespace {

constexpr PortSample kLow = StatusSample(0x0F), kHigh = StatusSample(0x8F);  // busy_raw low / high
constexpr Duration kPeriod = Duration::Microseconds(1);

// The chunk of `signal` that starts at `first`, without marks.
SampleChunk ChunkOf(const std::vector<PortSample>& signal, uint64_t first) {
  SampleChunk c;
  c.first = first;
  c.count = static_cast<uint32_t>(std::min<uint64_t>(kChunkSamples, signal.size() - first));
  std::copy_n(signal.begin() + static_cast<long>(first), c.count, c.samples.begin());
  return c;
}

// The sampler's chunks over `signal`, one read every microsecond, a mark every 256 reads, each
// chunk placed 3 us after the previous one ended (the handing over takes a moment).
std::vector<SampleChunk> Chunks(const std::vector<PortSample>& signal, const std::vector<uint64_t>& lostAt = {}) {
  std::vector<SampleChunk> chunks;
  Duration t;
  for (uint64_t first = 0; first < signal.size(); first += kChunkSamples) {
    SampleChunk c = ChunkOf(signal, first);
    c.marks.push_back({first, t});
    for (uint64_t s = first + kBlockSamples; s <= c.End(); s += kBlockSamples) {
      t += kPeriod.Times(kBlockSamples);
      c.marks.push_back({s, t});
    }
    if (c.marks.back().sample != c.End()) {
      t += kPeriod.Times(static_cast<int64_t>(c.End() - c.marks.back().sample));
      c.marks.push_back({c.End(), t});
    }
    t += Duration::Microseconds(3);
    if (std::find(lostAt.begin(), lostAt.end(), first) != lostAt.end()) {
      // This chunk is dropped; the next one says so.
      continue;
    }
    chunks.push_back(std::move(c));
  }
  for (size_t k = 1; k < chunks.size(); ++k) chunks[k].lostBefore = chunks[k].first - chunks[k - 1].End();
  return chunks;
}

std::vector<PortSample> RisesAt(size_t length, std::vector<size_t> rises) {
  std::vector<PortSample> signal(length, kLow);
  for (size_t r : rises)
    for (size_t i = r; i < std::min(length, r + 100); ++i) signal[i] = kHigh;
  return signal;
}

CaptureLimits Triggered(uint64_t samples, uint64_t pretrigger) {
  CaptureLimits limits;
  limits.trigger = *ParseTrigger("busy_raw=r", LineSelection::Screen());
  limits.samples = samples;
  limits.pretrigger = pretrigger;
  return limits;
}

CaptureSelection::State Feed(CaptureSelection& selection, const std::vector<SampleChunk>& chunks) {
  for (const SampleChunk& c : chunks)
    if (selection.SelectFrom(c) != CaptureSelection::State::Waiting && selection.Current() != CaptureSelection::State::Writing)
      break;
  return selection.Current();
}

TEST(CaptureSelection, ThePretriggerPutsTheTriggerSampleAtItsNumber) {
  struct Case {
    size_t rise;
    uint64_t pretrigger, samples;
  } cases[] = {
      {20000, 1000, 5000},   // inside a chunk
      {20000, 0, 5000},      // no pretrigger: the output begins with the trigger
      {20000, 1, 30000},
      {16384, 1000, 5000},   // the rise is a chunk's first sample: compared with the chunk before
      {20000, 4096, 9000},   // the pretrigger reaches back a whole chunk
      {20000, 13000, 20000}, // over three chunks before the trigger's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rise " + std::to_string(c.rise) + ", pretrigger " + std::to_string(c.pretrigger));
    const std::vector<PortSample> signal = RisesAt(60000, {c.rise});
    KeptSink sink;
    CaptureSelection selection(Triggered(c.samples, c.pretrigger), sink, {"Testquelle"});
    EXPECT_EQ(Feed(selection, Chunks(signal)), CaptureSelection::State::Complete);
    ASSERT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.trigger, c.pretrigger);
    EXPECT_EQ(sink.start.sourceName, "Testquelle");
    EXPECT_EQ(selection.TriggerSample(), c.pretrigger);
    ASSERT_EQ(sink.samples.size(), c.samples);
    const std::vector<PortSample> wanted(signal.begin() + static_cast<long>(c.rise - c.pretrigger),
                                      signal.begin() + static_cast<long>(c.rise - c.pretrigger + c.samples));
    EXPECT_EQ(sink.samples, wanted) << "the samples around the trigger, in order";
    // Times count from the output's first sample.
    EXPECT_EQ(sink.marks.front().time, Duration());
    EXPECT_EQ(selection.SampleLimit(), c.rise - c.pretrigger + c.samples);
    EXPECT_EQ(selection.Finish(false, {}), Result<void>());
    EXPECT_EQ(sink.end.samples, c.samples);
    EXPECT_EQ(sink.end.length, sink.marks.back().time);
  }
}

TEST(CaptureSelection, TheTriggerIsArmedOnlyOnceThePretriggerIsHeld) {
  // A rise at 500 comes before 1000 samples are held; the capture waits for the next one.
  const std::vector<PortSample> signal = RisesAt(40000, {500, 30000});
  KeptSink sink;
  CaptureSelection selection(Triggered(2000, 1000), sink, {});
  EXPECT_EQ(Feed(selection, Chunks(signal)), CaptureSelection::State::Complete);
  EXPECT_EQ(sink.samples[1000], kHigh);
  EXPECT_EQ(sink.samples[999], kLow);
  EXPECT_EQ(std::count(sink.samples.begin(), sink.samples.end(), kHigh), 100) << "one burst, from 30,000";
}

TEST(CaptureSelection, WithoutATriggerTheOutputIsTheFirstSamplesUpToTheCount) {
  const std::vector<PortSample> signal = RisesAt(30000, {7000});
  KeptSink sink;
  CaptureLimits limits;
  limits.samples = 10000;
  CaptureSelection selection(limits, sink, {});
  EXPECT_EQ(Feed(selection, Chunks(signal)), CaptureSelection::State::Complete);
  EXPECT_EQ(sink.samples, std::vector<PortSample>(signal.begin(), signal.begin() + 10000));
  EXPECT_FALSE(sink.trigger.has_value());
  // The timing of the kept runs is the sampler's: 1 us a sample, 3 us between chunks.
  EXPECT_EQ(sink.marks.back().time, kPeriod.Times(10000) + Duration::Microseconds(3 * 2));
}

TEST(CaptureSelection, ATimeEndsTheOutputAtTheFirstMarkThatLongAfterTheTrigger) {
  const std::vector<PortSample> signal = RisesAt(60000, {20000});
  KeptSink sink;
  CaptureLimits limits = Triggered(0, 300);
  limits.samples.reset();
  limits.duration = Duration::Milliseconds(10);
  CaptureSelection selection(limits, sink, {});
  EXPECT_EQ(Feed(selection, Chunks(signal)), CaptureSelection::State::Complete);
  const Duration triggerTime = kPeriod.Times(300);
  const Duration lastFromTrigger = sink.marks.back().time - triggerTime;
  EXPECT_GE(lastFromTrigger, Duration::Milliseconds(10));
  EXPECT_LT(lastFromTrigger, Duration::Milliseconds(10) + kPeriod.Times(kBlockSamples) + Duration::Microseconds(3));
  EXPECT_EQ(sink.marks[sink.marks.size() - 2].time < triggerTime + Duration::Milliseconds(10), true);
}

TEST(CaptureSelection, ATimeoutEndsTheWaitWithoutAnOutput) {
  const std::vector<PortSample> signal(40000, kLow);
  KeptSink sink;
  CaptureLimits limits = Triggered(1000, 0);
  limits.timeout = Duration::Milliseconds(20);
  CaptureSelection selection(limits, sink, {});
  size_t taken = 0;
  for (const SampleChunk& c : Chunks(signal)) {
    ++taken;
    if (selection.SelectFrom(c) != CaptureSelection::State::Waiting) break;
  }
  EXPECT_EQ(selection.Current(), CaptureSelection::State::TimedOut);
  EXPECT_EQ(taken, 5u) << "20 ms at 1 us a sample: the fifth chunk of 4096 reaches it";
  EXPECT_EQ(selection.Finish(false, {}), Result<void>());
  EXPECT_EQ(sink.begins + sink.ends, 0);
}

TEST(CaptureSelection, ATimeoutAtASlowPaceCountsFromTheSamplingsStartToTheReadItself) {
  // One read a second, a chunk each; read k stamped at k s, its run's end mark a read ahead. The
  // sampling began `began` before read 0 (the warm-up read). The wait ends with the first read that
  // lies `timeout` or more after the sampling began: never a read early, never a read late.
  struct Case {
    Duration began, timeout;
    uint64_t endingRead;
  };
  const Case cases[] = {
      {Duration::Seconds(-1), Duration::Seconds(3), 2},
      {Duration(), Duration::Seconds(3), 3},
      {Duration::Milliseconds(-500), Duration::Seconds(3), 3},
      {Duration(), Duration::Milliseconds(2500), 3},
  };
  for (const Case& c : cases) {
    KeptSink sink;
    CaptureLimits limits = Triggered(10, 0);
    limits.timeout = c.timeout;
    CaptureSelection selection(limits, sink, {});
    uint64_t read = 0;
    for (; read < 10; ++read) {
      SampleChunk chunk;
      chunk.first = read;
      chunk.count = 1;
      chunk.samples[0] = kLow;
      chunk.marks = {{read, Duration::Seconds(static_cast<int64_t>(read))},
                     {read + 1, Duration::Seconds(static_cast<int64_t>(read + 1))}};
      chunk.samplingBegan = c.began;
      if (selection.SelectFrom(chunk) != CaptureSelection::State::Waiting) break;
    }
    EXPECT_EQ(selection.Current(), CaptureSelection::State::TimedOut);
    EXPECT_EQ(read, c.endingRead) << "began " << DurationText(c.began) << ", timeout " << DurationText(c.timeout);
  }
}

TEST(CaptureSelection, DroppedChunksAreReportedAsLostAndTheOutputGoesOnAfterThem) {
  const std::vector<PortSample> signal = RisesAt(30000, {});
  KeptSink sink;
  CaptureLimits limits;
  limits.samples = 20000;
  CaptureSelection selection(limits, sink, {});
  Feed(selection, Chunks(signal, {8192}));
  ASSERT_EQ(sink.lost.size(), 1u);
  EXPECT_EQ(sink.lost[0], (std::pair<uint64_t, uint64_t>{8192, 4096}));
  EXPECT_EQ(sink.samples.size(), 20000u) << "lost samples count in the length";
  EXPECT_EQ(selection.LostInOutput(), 4096u);
  EXPECT_EQ(selection.Finish(true, {}), Result<void>());
  EXPECT_EQ(sink.end.lostSamples, 4096u);
  EXPECT_TRUE(sink.end.interrupted);
}

// A slow source stamps every read: read s + 1 comes `spacing(s)` after read s.
std::vector<SampleChunk> StampedChunks(const std::vector<PortSample>& signal,
                                       const std::function<Duration(uint64_t)>& spacing) {
  std::vector<SampleChunk> chunks;
  Duration t;
  for (uint64_t first = 0; first < signal.size(); first += kChunkSamples) {
    SampleChunk c = ChunkOf(signal, first);
    // The chunk's end mark is the next chunk's first read.
    for (uint64_t s = first; s <= c.End(); ++s) {
      c.marks.push_back({s, t});
      if (s < c.End()) t += spacing(s);
    }
    chunks.push_back(std::move(c));
  }
  return chunks;
}

// One read every microsecond, the one after `held` held up 40 us.
std::vector<SampleChunk> StampedChunks(const std::vector<PortSample>& signal, uint64_t held) {
  return StampedChunks(signal, [held](uint64_t s) { return s == held ? Duration::Microseconds(40) : kPeriod; });
}

TEST(CaptureSelection, HeldSamplesKeepTheMarksTheOutputNeedsAndGapsAreToldOnTheWay) {
  // The pretrigger is held for 29,000 samples: of each read's mark only the blocks' ends, the
  // changes and both ends of the held-up read stay, and the output is timed as the reads were.
  const std::vector<PortSample> signal = RisesAt(100000, {10000, 30000});
  KeptSink sink;
  CaptureSelection selection(Triggered(90000, 29000), sink, {});
  EXPECT_EQ(Feed(selection, StampedChunks(signal, 5000)), CaptureSelection::State::Complete);
  ASSERT_EQ(sink.trigger, 29000u);
  ASSERT_EQ(sink.samples.size(), 90000u);
  const auto heldMarks = std::count_if(sink.marks.begin(), sink.marks.end(), [](const TimeMark& m) { return m.sample < 29000; });
  EXPECT_LT(heldMarks, 29000 / kBlockSamples + 20) << "the held pretrigger is not kept read by read";
  // The output begins at read 1,000; read 10,000 rose 9,039 us later (40 us lost after read 5,000).
  EXPECT_EQ(sink.line.TimeOf(9000), Duration::Microseconds(9039));
  EXPECT_EQ(sink.line.TimeOf(9100), Duration::Microseconds(9139));  // its fall
  EXPECT_EQ(sink.line.TimeOf(29000), Duration::Microseconds(29039));
  ASSERT_EQ(sink.gaps.size(), 1u);
  EXPECT_EQ(sink.gaps[0].firstSample, 4000u);
  EXPECT_EQ(sink.gaps[0].endSample, 4001u);
  EXPECT_EQ(sink.gaps[0].length, Duration::Microseconds(40));
  EXPECT_EQ(selection.GapCount(), 1u);
}

// The window's TRIGG: a change from a reading taken before the wait, no pretrigger. The output
// begins at the first sample that differs, even the stream's very first, and is timed read by read
// as the source stamped it: nothing of it was held.
TEST(CaptureSelection, AChangeFromAReferenceBeginsTheOutputAtTheSampleThatShowsIt) {
  for (const size_t rise : {size_t{0}, size_t{20000}}) {
    SCOPED_TRACE("rise at " + std::to_string(rise));
    const std::vector<PortSample> signal = RisesAt(90000, {rise});
    KeptSink sink;
    CaptureLimits limits;
    limits.samples = 64896;
    limits.trigger = TriggerCondition::AnyChangeFrom(kScreenLines, kLow);
    CaptureSelection selection(limits, sink, {});
    EXPECT_EQ(Feed(selection, StampedChunks(signal, rise + 30000)), CaptureSelection::State::Complete);
    EXPECT_EQ(sink.trigger, 0u);
    ASSERT_EQ(sink.samples.size(), 64896u);
    EXPECT_EQ(sink.samples[0], kHigh);
    EXPECT_EQ(std::count(sink.samples.begin(), sink.samples.end(), kHigh), 100);
    EXPECT_EQ(sink.line.Marks().size(), 64896u + 1) << "a mark at every read and the end";
    EXPECT_EQ(sink.line.TimeOf(30001), Duration::Microseconds(30040)) << "the read after the one held up";
    EXPECT_EQ(selection.Finish(false, {}), Result<void>());
    ASSERT_EQ(sink.gaps.size(), 1u) << "judged over the whole output, as its time line judges it";
    EXPECT_EQ(sink.gaps[0].firstSample, 30000u);
  }
}

// A sink that keeps the whole time line has the gaps judged over all of it once the output ends;
// a stream's are judged against its first samples while it is written. The reads take 1 us for
// 70,000 samples, then 3 us, and the read after 100,000 is held up 8 us: 11 us is a gap against the
// first samples' 1 us, but not against the whole line's usual 3 us.
TEST(CaptureSelection, ASinkThatKeepsTheWholeLineHasTheGapsJudgedOverItAtTheEnd) {
  const std::vector<SampleChunk> chunks = StampedChunks(std::vector<PortSample>(140000, kLow), [](uint64_t s) {
    return Duration::Microseconds(s < 70000 ? 1 : 3) + Duration::Microseconds(s == 100000 ? 8 : 0);
  });
  for (const bool lends : {false, true}) {
    SCOPED_TRACE(lends ? "lending its line" : "keeping no line");
    KeptSink sink;
    sink.lendsLine = lends;
    CaptureLimits limits;
    limits.samples = 140000;
    CaptureSelection selection(limits, sink, {}, sink.LentLine());
    EXPECT_EQ(Feed(selection, chunks), CaptureSelection::State::Complete);
    EXPECT_EQ(sink.gaps.size(), lends ? 0u : 1u) << "told while written";
    EXPECT_EQ(selection.Finish(false, {}), Result<void>());
    EXPECT_EQ(sink.gapsAtEnd, sink.gaps.size()) << "all told before End";
    if (lends) {
      EXPECT_TRUE(sink.gaps.empty());
      EXPECT_EQ(sink.line.Gaps().size(), 0u);
    } else {
      ASSERT_EQ(sink.gaps.size(), 1u);
      EXPECT_EQ(sink.gaps[0].firstSample, 100000u);
      EXPECT_EQ(sink.gaps[0].length, Duration::Microseconds(11));
    }
  }
}

TEST(CaptureSelection, AFailingWriteStopsTheOutput) {
  KeptSink sink;
  sink.failWith = Failure{Operation::WriteOutput, ENOSPC, "out.vcd"};
  CaptureLimits limits;
  CaptureSelection selection(limits, sink, {});
  EXPECT_EQ(Feed(selection, Chunks(RisesAt(20000, {}))), CaptureSelection::State::Failed);
  EXPECT_EQ(sink.samples.size(), kChunkSamples) << "nothing after the failed run";
  EXPECT_EQ(selection.Finish(false, {}), sink.failWith);
  EXPECT_EQ(sink.ends, 0);
}

}  // namespace
