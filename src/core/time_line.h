#pragma once
// When the samples of a run were read: clock readings beside the samples. A mark says that sample
// `sample` was read at `time` (counted from the capture's first clock reading); the last mark of a
// run stands at the number after its last sample and says when the run ended, where the next
// sample would have come. A source whose reads are slow (a port, the paced generator) has a mark at
// every sample; one that is read fast has a mark every few hundred samples, and the samples between
// two marks lie in a straight line. TimeLineView::TimeOf and its Walker are the only place that
// works out a time between marks.
#include <cstdint>
#include <span>
#include <vector>

#include "core/duration.h"

struct TimeMark {
  uint64_t sample;
  Duration time;
  bool operator==(const TimeMark&) const = default;
};

// A stretch that took far longer than its samples usually take: the system held the reads up, and
// what the lines did meanwhile is unknown.
struct Gap {
  uint64_t firstSample, endSample;  // the samples from firstSample to endSample - 1 took
  Duration length;                  // this long
  Duration usual;                   // instead of about this
};
// The rule for a gap: `samples` samples that took `length` where one usually takes `perSample`.
// More than three samples' time longer than usual, and at least 2 us: a held-up read or a
// preemption, not the jitter of a clock reading.
bool IsGap(uint64_t samples, Duration length, Duration perSample);

// The marks of one run, borrowed: at least two, in strictly rising sample order.
class TimeLineView {
 public:
  TimeLineView() = default;
  explicit TimeLineView(std::span<const TimeMark> marks) : marks_(marks) {}

  std::span<const TimeMark> Marks() const { return marks_; }
  bool Empty() const { return marks_.size() < 2; }
  uint64_t First() const { return marks_.empty() ? 0 : marks_.front().sample; }
  uint64_t End() const { return marks_.empty() ? 0 : marks_.back().sample; }
  uint64_t Samples() const { return End() - First(); }
  // From the first sample to the end of the run.
  Duration Length() const { return Empty() ? Duration() : marks_.back().time - marks_.front().time; }

  // The time of sample i (First() <= i <= End(); outside, the nearest end's).
  Duration TimeOf(uint64_t i) const;

  // Times of samples in rising order, without a search for each.
  class Walker {
   public:
    explicit Walker(TimeLineView line) : marks_(line.marks_) {}
    Duration TimeOf(uint64_t i);  // i never falls below the previous call's

   private:
    std::span<const TimeMark> marks_;
    size_t next_ = 1;
  };

  // The marks of samples `from` to `to` (First() <= from < to <= End()), with marks at both ends
  // (a straight line between the marks where they fall inside), appended to `out` numbered and
  // timed from another origin: sampleOrigin and timeOrigin become 0.
  void AppendSlice(uint64_t from, uint64_t to, uint64_t sampleOrigin, Duration timeOrigin,
                   std::vector<TimeMark>& out) const;

  // The usual time per sample: the median over the stretches between marks, each stretch's time
  // per sample; zero without samples. Far from the mean where reads were held up, it is what a
  // held-up stretch is measured against.
  Duration UsualPeriod() const;

 private:
  std::span<const TimeMark> marks_;
};

// The gaps of a run as it arrives block by block, under the rule of IsGap against a usual time per
// sample. A run's end mark is only where the next block begins: the stretch from the last sample of
// one block to the first of the next is measured between those samples' own marks.
class PeriodGapFinder {
 public:
  explicit PeriodGapFinder(Duration perSample) : perSample_(perSample) {}
  // The next block: it begins where the previous one ended.
  void Add(TimeLineView block, std::vector<Gap>& gaps);
  // The last block was the last: its end is the run's end.
  void Finish(std::vector<Gap>& gaps);

 private:
  void Stretch(const TimeMark& a, const TimeMark& b, std::vector<Gap>& gaps) const;
  Duration perSample_;
  bool started_ = false;
  TimeMark lastPoint_{}, pendingEnd_{};
};

// The time line of a whole capture, owned.
class TimeLine {
 public:
  TimeLine() = default;
  explicit TimeLine(std::vector<TimeMark> marks, bool measured = true)
      : marks_(std::move(marks)), measured_(measured) {}
  // `count` samples, `period` apart, from time 0 (a recording holds no time: as given).
  static TimeLine Periodic(uint64_t count, Duration period);

  // The next run of the same capture: it begins at this line's end, and its first mark takes the
  // place of that end.
  void AppendRun(TimeLineView run);
  // Room for this many marks, taken now (a thread that must not allocate appends later).
  void Reserve(size_t marks) { marks_.reserve(marks); }

  TimeLineView View() const { return TimeLineView(marks_); }
  const std::vector<TimeMark>& Marks() const { return marks_; }
  bool Measured() const { return measured_; }
  uint64_t Samples() const { return View().Samples(); }
  Duration Length() const { return View().Length(); }
  Duration TimeOf(uint64_t i) const { return View().TimeOf(i); }
  // The mean time per sample; zero without samples.
  Duration MeanPeriod() const;
  // The usual time per sample (TimeLineView::UsualPeriod).
  Duration UsualPeriod() const { return View().UsualPeriod(); }
  // Held-up stretches, against the usual period. None for a line that was given, not measured.
  std::vector<Gap> Gaps() const;

 private:
  std::vector<TimeMark> marks_;
  bool measured_ = false;
};
