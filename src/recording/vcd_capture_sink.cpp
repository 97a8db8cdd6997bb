/*
 * Writes a capture as dump text in two phases, told apart by changes_: while it is empty, Append
 * only stores samples and marks; once StartDump has filled it, Append encodes straight into text_.
 * StartDump runs once, called from Append, Lost or End. Begin must come first, because the header
 * takes the trigger and source name from start_, and End comes last. A write error is returned by
 * the call whose flush met it.
 */
#include "recording/vcd_capture_sink.h"

#include "recording/vcd_writer.h"

namespace {
constexpr size_t kFlushBytes = 256 * 1024;
constexpr size_t kNotesShown = 10;  // of each kind; the rest are counted
}  // namespace

VcdCaptureSink::VcdCaptureSink(Writer write, const WallTime& date, uint64_t measuredSamples)
    : write_(std::move(write)), date_(date), measuredSamples_(measuredSamples) {}

int VcdCaptureSink::Begin(const SampleStreamStart& start) {
  start_ = start;
  return 0;
}

// Enough is held to choose the unit, and the trigger sample, which the header names, is among it.
bool VcdCaptureSink::Measured() const {
  // heldEnd_ is the number after the last held sample, so equality is enough for the count but not
  // for the trigger: trigger sample 70000 is held only once heldEnd_ reaches 70001.
  return heldEnd_ >= measuredSamples_ && (!start_.triggerSample || heldEnd_ > *start_.triggerSample);
}

int VcdCaptureSink::Append(std::span<const uint8_t> samples, std::span<const TimeMark> marks) {
  if (changes_) {
    WatchForGaps(marks);
    changes_->Append(text_, samples, marks);
    return Flush(kFlushBytes);
  }
  // The sizes before the inserts are where this run will start, so this step must precede them.
  // Offsets, unlike pointers, stay valid when the vectors grow.
  heldRuns_.push_back({heldSamples_.size(), samples.size(), heldMarks_.size(), marks.size()});
  heldSamples_.insert(heldSamples_.end(), samples.begin(), samples.end());
  heldMarks_.insert(heldMarks_.end(), marks.begin(), marks.end());
  heldEnd_ = marks.back().sample;
  return Measured() ? StartDump(false) : 0;
}

int VcdCaptureSink::StartDump(bool whole) {
  const SampleTiming timing(heldMarks_);
  Capture capture;
  capture.timing = timing;
  capture.triggerSample = start_.triggerSample;
  capture.sourceName = start_.sourceName;
  VcdHeaderInfo info;
  if (whole) {
    info = WholeCaptureHeader(capture, date_, ChooseTimescale(timing));
  } else {
    // A mean period of 2 us allows an error of 50 ns here, against 100 ns for a whole capture.
    info = WholeCaptureHeader(capture, date_, ChooseTimescale(timing, timing.MeanPeriod().DividedBy(40)));
    info.periodHow = "measured over the first " + std::to_string(timing.Samples()) + " samples";
  }
  usualPeriod_ = timing.UsualPeriod();
  text_ += VcdHeader(info);
  changes_.emplace(info.scale.unitPs);
  // Replayed run by run, because the encoder counts samples from the front mark of each call.
  for (const HeldRun& run : heldRuns_) {
    changes_->Append(text_, std::span(heldSamples_).subspan(run.samples, run.sampleCount),
                     std::span(heldMarks_).subspan(run.marks, run.markCount));
  }
  // Only the first samples are held, ever.
  std::vector<uint8_t>().swap(heldSamples_);
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<TimeMark>().swap(heldMarks_);
  std::vector<HeldRun>().swap(heldRuns_);
  return Flush(kFlushBytes);
}

// The rule of the header's gaps, against the usual period of the first samples. The time between
// two runs (their marks share a sample number) belongs to the block after it.
void VcdCaptureSink::WatchForGaps(std::span<const TimeMark> marks) {
  for (size_t k = 1; k < marks.size(); ++k) {
    const uint64_t n = marks[k].sample - marks[k - 1].sample;
    // Marks (100, 200 us), (100, 250 us), (150, 350 us) carry 50 us into the second step, where 50
    // samples then took 150 us, not 100. As a field, carried_ also survives into the next call.
    const Duration length = marks[k].time - marks[k - 1].time + carried_;
    if (n == 0) {
      carried_ = length;
      continue;
    }
    carried_ = Duration();
    const Duration usual = usualPeriod_.Times(static_cast<int64_t>(n));
    if (!SampleTiming::IsGap(length, usual)) continue;
    // Counting goes on past the limit: 13 gaps give ten notes, and End adds "3 more gaps".
    if (++gaps_ <= kNotesShown)
      gapNotes_.push_back("gap: samples " + std::to_string(marks[k - 1].sample) + " to " +
                          std::to_string(marks[k].sample - 1) + " took " + DurationText(length) +
                          " instead of about " + DurationText(usual) + "; the system held the sampling up");
  }
}

int VcdCaptureSink::Lost(uint64_t first, uint64_t count) {
  lost_ += count;
  if (++lostSpans_ <= kNotesShown)
    lostNotes_.push_back("lost: samples " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                         " were read but not written (the output did not keep up); their values are not in the dump");
  // A gap in the numbers: the unit is chosen from what is held so far.
  if (!changes_ && !heldMarks_.empty()) return StartDump(false);
  return 0;
}

int VcdCaptureSink::End(const SampleStreamEnd& end) {
  // Read before StartDump, which fills changes_ and would make a whole capture look streamed.
  const bool whole = !changes_;
  if (whole) {
    if (heldMarks_.empty()) {
      // Not one sample: a dump of the header alone.
      heldMarks_ = {{0, Duration()}, {0, Duration()}};
    }
    if (const int error = StartDump(true)) return error;
  }
  changes_->End(text_, end.length);

  std::vector<std::string> notes;
  if (!whole && end.samples != 0)
    notes.push_back(std::to_string(end.samples) + " samples in " + DurationText(end.length) +
                    ", one sample every " + DurationText(end.length.DividedBy(static_cast<int64_t>(end.samples))) +
                    " on average (measured)");
  notes.insert(notes.end(), gapNotes_.begin(), gapNotes_.end());
  if (gaps_ > kNotesShown) notes.push_back(std::to_string(gaps_ - kNotesShown) + " more gaps");
  notes.insert(notes.end(), lostNotes_.begin(), lostNotes_.end());
  if (lostSpans_ > kNotesShown) notes.push_back(std::to_string(lostSpans_ - kNotesShown) + " more spans lost");
  if (lost_ != 0) notes.push_back(std::to_string(lost_) + " samples lost in all");
  if (end.interrupted) notes.push_back("interrupted: the capture was ended early after " + std::to_string(end.samples) + " samples");
  if (!notes.empty()) {
    std::string text;
    for (size_t i = 0; i < notes.size(); ++i) text += (i ? "\n   " : "") + notes[i];
    text_ += VcdComment(text);
  }
  return Flush(0);
}

int VcdCaptureSink::Flush(size_t atLeast) {
  if (text_.empty() || text_.size() < atLeast) return 0;
  const int error = write_(text_);
  // Emptied even when the write failed, so the same text is not handed over twice.
  text_.clear();
  return error;
}
