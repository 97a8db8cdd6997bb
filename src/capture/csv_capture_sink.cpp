// A capture as a table of its changes (comma-separated values), for a spreadsheet or a script: a
// header row "time_s" and the wires' names as the dump names them, then a row at the first sample
// and at every sample that changes one of the wires, its measured time in seconds to the
// nanosecond and each wire's level (0 or 1), and a last row with the last levels where the capture
// ends. The table has no place for the trigger, the gaps or lost samples; the closing message of
// --capture names them. It is written while the capture samples, in chunks of about 256 KiB.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/buffered_text.h"
#include "capture/output_format.h"
#include "core/line_selection.h"

namespace {
class CsvCaptureSink : public SampleSink {
 public:
  explicit CsvCaptureSink(BufferedText::Writer write) : out_(std::move(write)) {}

  Result<void> Begin(const SampleStreamStart& start) override {
    lines_ = start.lines;
    wires_ = lines_.Lines();
    mask_ = lines_.Mask();
    std::string& text = out_.Text();
    text = "time_s";
    for (const PortLine* line : wires_) {
      text += ',';
      text += lines_.NameOf(*line);
    }
    text += "\n";
    return {};
  }
  Result<void> Append(const SampleBlock& block) override {
    TimeLineView::Walker times(block.timeLine);
    for (size_t k = 0; k < block.samples.size(); ++k) {
      const PortSample sample = block.samples[k];
      if (started_ && ((sample ^ last_) & mask_) == 0) continue;
      Row(times.TimeOf(block.First() + k), sample);
      started_ = true;
      last_ = sample;
    }
    return out_.WriteIfFull();
  }
  Result<void> End(const SampleStreamEnd& end) override {
    if (started_) Row(end.length, last_);
    return out_.Flush();
  }

 private:
  void Row(Duration time, PortSample sample) {
    const int64_t ns = time.RoundedNanoseconds();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld.%09lld", static_cast<long long>(ns / 1000000000),
                  static_cast<long long>(ns % 1000000000));
    std::string& text = out_.Text();
    text += stamp;
    for (const PortLine* line : wires_) text += lines_.LevelOf(*line, sample) ? ",1" : ",0";
    text += '\n';
  }

  BufferedText out_;
  LineSelection lines_ = LineSelection::Screen();
  std::vector<const PortLine*> wires_;
  PortSample mask_ = 0;
  bool started_ = false;
  PortSample last_ = 0;
};

constexpr std::string_view kCsvEndings[] = {".csv"};

std::unique_ptr<SampleSink> MakeCsvSink(const FormatSinkSetup& setup) {
  return std::make_unique<CsvCaptureSink>(setup.write);
}
}  // namespace

extern constinit const OutputFormat kCsvFormat{
    .name = "csv",
    .title = "CSV",
    .oneOf = "eine CSV-Datei",
    .endings = kCsvEndings,
    .help = "die Wechsel als Tabelle: time_s (die Zeit in Sekunden), dann jede Leitung mit 0 oder 1; "
            "ohne Trigger, Lücken und Verluste, die die Schlussmeldung nennt",
    .streams = true,
    .anyLines = true,
    .notesAtEnd = false,
    .exactSamples = std::nullopt,
    .makeSink = MakeCsvSink,
};
