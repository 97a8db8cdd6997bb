#pragma once
// A sink for the tests of the capture pipeline: it keeps everything it is handed, checks that the
// blocks join up (each begins where the last ended, a lost span in between), that the times rise
// and that the trigger comes before the block that holds it. Lost samples stand in `samples` as
// kLostSample. `perAppend` makes each block take that long, as a slow disk would.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "capture/sample_sink.h"

class KeptSink : public SampleSink {
 public:
  static constexpr PortSample kLostSample = StatusSample(0xEE);
  explicit KeptSink(std::chrono::microseconds perAppend = {}) : perAppend_(perAppend) {}

  Result<void> Begin(const SampleStreamStart& s) override {
    ++begins;
    start = s;
    return {};
  }
  Result<void> Append(const SampleBlock& b) override {
    std::this_thread::sleep_for(perAppend_);
    const auto m = b.timeLine.Marks();
    EXPECT_GE(m.size(), 2u);
    EXPECT_EQ(m.front().sample, samples.size()) << "runs follow each other";
    EXPECT_EQ(m.back().sample, samples.size() + b.samples.size());
    if (trigger) {
      EXPECT_LT(*trigger, m.back().sample) << "the trigger comes before the block that holds it";
    }
    for (size_t k = 1; k < m.size(); ++k) timesRise = timesRise && m[k].time >= m[k - 1].time;
    timesRise = timesRise && (marks.empty() || m.front().time >= marks.back().time);
    samples.insert(samples.end(), b.samples.begin(), b.samples.end());
    marks.insert(marks.end(), m.begin(), m.end());
    line.AppendRun(b.timeLine);
    return failWith;
  }
  Result<void> Trigger(uint64_t sample) override {
    EXPECT_FALSE(trigger.has_value());
    EXPECT_GE(sample, samples.size());
    trigger = sample;
    return {};
  }
  Result<void> Gap(const ::Gap& gap) override {
    gaps.push_back(gap);
    return {};
  }
  Result<void> Lost(uint64_t first, uint64_t count) override {
    EXPECT_EQ(first, samples.size());
    lost.push_back({first, count});
    samples.insert(samples.end(), count, kLostSample);
    return {};
  }
  Result<void> End(const SampleStreamEnd& e) override {
    ++ends;
    end = e;
    gapsAtEnd = gaps.size();
    return {};
  }
  // `line` for the selection as the whole output's, or none.
  const TimeLine* LentLine() const { return lendsLine ? &line : nullptr; }

  bool lendsLine = false;
  int begins = 0, ends = 0;
  size_t gapsAtEnd = 0;    // gaps told by the time End came
  Result<void> failWith;
  SampleStreamStart start;
  std::optional<uint64_t> trigger;
  std::vector<::Gap> gaps;
  std::vector<PortSample> samples;
  std::vector<TimeMark> marks;   // as the blocks came, each block's own
  TimeLine line{{}, true};       // the output's
  std::vector<std::pair<uint64_t, uint64_t>> lost;
  SampleStreamEnd end;
  bool timesRise = true;

 private:
  std::chrono::microseconds perAppend_;
};
