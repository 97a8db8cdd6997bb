/*
 * Writes a capture as a VCD in two phases, and whether changes_ holds an encoder tells which one
 * is running. At first blocks, gaps and the trigger are only kept; StartDump then picks the time
 * unit, writes the header and replays the held blocks through the encoder. It runs when enough is
 * held, when samples are lost after some were held, or at the end. From then on blocks are encoded
 * as they arrive, and later events become notes that End writes as one closing comment.
 */
#include "capture/vcd_capture_sink.h"

#include "core/failure_text.h"
#include "capture/vcd_timescale.h"

namespace {
constexpr size_t kNotesShown = kGapsShown;  // of each kind; the rest are counted
}  // namespace

VcdCaptureSink::VcdCaptureSink(Writer write, const WallTime& date, uint64_t measuredSamples,
                               std::optional<int64_t> unitPs)
    : out_(std::move(write)), date_(date), unitPs_(unitPs), held_(measuredSamples) {}

// Nothing is written yet: the header needs the time unit, which StartDump chooses.
Result<void> VcdCaptureSink::Begin(const SampleStreamStart& start) {
  start_ = start;
  return {};
}

Result<void> VcdCaptureSink::Append(const SampleBlock& block) {
  // Only the block that reaches the trigger's sample can give its time. A trigger at sample 70,000
  // stays pending through a block that ends at 69,632.
  if (laterTrigger_ && *laterTrigger_ < block.End()) {
    laterNotes_.push_back("trigger at sample " + std::to_string(*laterTrigger_) + ", " +
                          DurationText(block.timeLine.TimeOf(*laterTrigger_)) + " after the first");
    laterTrigger_.reset();
  }
  if (changes_) {
    changes_->Append(out_.Text(), block);
    return out_.WriteIfFull();
  }
  return held_.Hold(block) ? StartDump(false) : Result<void>();
}

Result<void> VcdCaptureSink::Trigger(uint64_t sample) {
  if (!changes_) {
    trigger_ = sample;
  } else {
    laterTrigger_ = sample;  // its time comes with its block
  }
  return {};
}

void VcdCaptureSink::Note(std::vector<std::string>& notes, uint64_t& count, std::string text) {
  // The count rises even when the text is dropped, so End can tell how many notes were left out.
  if (++count <= kNotesShown) notes.push_back(std::move(text));
}

Result<void> VcdCaptureSink::Gap(const ::Gap& gap) {
  if (!changes_) {
    headerGaps_.push_back(gap);
  } else {
    // The encoder needs the gap for its gap wire, the note puts it into words for the closing
    // comment.
    changes_->Gap(gap);
    Note(gapNotes_, gaps_, VcdGapNote(gap));
  }
  return {};
}

Result<void> VcdCaptureSink::StartDump(bool whole) {
  TimeLine line({}, start_.measured);
  // The held blocks' times are joined into one time line, so the period and the unit are measured
  // across all of them.
  held_.AppendTo(line);
  if (line.Marks().empty()) line = TimeLine({{0, Duration()}, {0, Duration()}});  // not one sample: the header alone
  VcdHeaderInfo info;
  info.date = date_;
  info.lines = start_.lines;
  info.period = line.MeanPeriod();
  info.periodHow = !start_.measured ? "as given"
                   : whole          ? "measured"
                                    : "measured over the first " + std::to_string(line.Samples()) + " samples";
  info.sourceName = start_.sourceName;
  info.triggerSample = trigger_;
  if (trigger_) info.triggerTime = line.TimeOf(*trigger_);
  info.gaps = headerGaps_;
  if (unitPs_) {
    info.scale = TimescaleOf(*unitPs_);
    info.scaleGiven = true;
  } else {
    // A fortieth is the 2.5 % tolerance for samples still to come: at 1.37 us a read, stamps may
    // be off by about 34 ns. A whole capture needs no such reserve.
    info.scale = whole ? ChooseTimescale(line) : ChooseTimescale(line, line.MeanPeriod().DividedBy(40));
  }
  out_.Text() += VcdHeader(info);
  // From here on Append, Trigger and Gap take the direct path. The encoder gets the same unit that
  // the header has just named, or its stamps would be read at the wrong scale.
  changes_.emplace(info.scale.unitPs, start_.lines);
  // The gaps must be known before the held samples are replayed, because the encoder sets the gap
  // wire while it walks through them.
  for (const ::Gap& gap : headerGaps_) changes_->Gap(gap);
  LPT_TRY(held_.Release([&](const SampleBlock& block) {
    changes_->Append(out_.Text(), block);
    return Result<void>();
  }));
  return out_.WriteIfFull();
}

Result<void> VcdCaptureSink::Lost(uint64_t first, uint64_t count) {
  // This adds up samples, while lostSpans_ counts the calls. A loss of 500 from sample 1000 is
  // noted as samples 1000 to 1499.
  lost_ += count;
  Note(lostNotes_, lostSpans_,
       "lost: samples " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
           " were read but not written (the output did not keep up); their values are not in the dump");
  // A gap in the numbers: the unit is chosen from what is held so far.
  if (!changes_ && !held_.Empty()) return StartDump(false);
  return {};
}

Result<void> VcdCaptureSink::End(const SampleStreamEnd& end) {
  // Taken before StartDump, which fills changes_ and would make the answer false.
  const bool whole = !changes_;
  if (whole) {
    LPT_TRY(StartDump(true));
  }
  // The final stamp goes out before the notes, so the closing comment stands behind the last
  // change.
  changes_->End(out_.Text(), end.length);

  std::vector<std::string> notes;
  // A whole capture already has its mean in the header. The test for zero samples guards the
  // division.
  if (!whole && end.samples != 0)
    notes.push_back(std::to_string(end.samples) + " samples in " + DurationText(end.length) +
                    ", one sample every " + DurationText(end.length.DividedBy(static_cast<int64_t>(end.samples))) +
                    " on average (measured)");
  notes.insert(notes.end(), laterNotes_.begin(), laterNotes_.end());
  notes.insert(notes.end(), gapNotes_.begin(), gapNotes_.end());
  if (gaps_ > kNotesShown) notes.push_back(std::to_string(gaps_ - kNotesShown) + " more gaps");
  notes.insert(notes.end(), lostNotes_.begin(), lostNotes_.end());
  if (lostSpans_ > kNotesShown) notes.push_back(std::to_string(lostSpans_ - kNotesShown) + " more spans lost");
  if (lost_ != 0) notes.push_back(std::to_string(lost_) + " samples lost in all");
  if (end.interrupted) notes.push_back("interrupted: the capture was ended early after " + std::to_string(end.samples) + " samples");
  // A port failure only becomes a note here; what End returns is the result of writing the text.
  if (!end.portReading.ok())
    notes.push_back("ended early after " + std::to_string(end.samples) +
                    " samples: the port stopped reading (" + FailureText(end.portReading.WhatFailed()) + "); the dump ends at the last good read");
  if (!notes.empty()) {
    std::string text;
    // Later notes get the same three-space indent that VcdComment gives the first.
    for (size_t i = 0; i < notes.size(); ++i) text += (i ? "\n   " : "") + notes[i];
    out_.Text() += VcdComment(text);
  }
  return out_.Flush();
}


namespace {
constexpr std::string_view kVcdEndings[] = {".vcd"};

std::unique_ptr<SampleSink> MakeVcdSink(const FormatSinkSetup& setup) {
  // A whole capture is held whole: its dump is measured over every sample.
  const uint64_t measured = setup.wholeSamples ? *setup.wholeSamples + 1 : VcdCaptureSink::kMeasuredSamples;
  return std::make_unique<VcdCaptureSink>(setup.write, setup.date, measured, setup.choices.timeUnitPs);
}
}  // namespace

// A const object at namespace scope is local to its file by default; extern lets others link to
// it. constinit has it ready before any dynamic initialisation runs.
extern constinit const OutputFormat kVcdFormat{
    .name = "vcd",
    .title = "VCD",
    .oneOf = "eine VCD-Datei",
    .endings = kVcdEndings,
    .help = "VCD für Signalbetrachter und Protokolldekoder; fällt der Port aus, endet die Datei beim "
            "letzten guten Lesen mit einem Kommentar, der den Fehler nennt (Status 1)",
    .streams = true,
    .anyLines = true,
    .notesAtEnd = true,
    .exactSamples = std::nullopt,
    .stamped = true,
    .makeSink = MakeVcdSink,
};
