#include "capture/output_format.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

// Each format's record is defined in the file of its sink, and reached only through this list.
extern const OutputFormat kVcdFormat;
extern const OutputFormat kRecordingFormat;
extern const OutputFormat kCsvFormat;
extern const OutputFormat kSigrokSessionFormat;

std::span<const OutputFormat* const> OutputFormats() {
  static const OutputFormat* const formats[] = {&kVcdFormat, &kRecordingFormat, &kCsvFormat, &kSigrokSessionFormat};
  return formats;
}

const OutputFormat& DefaultFormat() { return *OutputFormats().front(); }

const OutputFormat* FormatNamed(std::string_view name) {
  for (const OutputFormat* format : OutputFormats())
    if (format->name == name) return format;
  return nullptr;
}

const OutputFormat* FormatOfEnding(std::string_view ending) {
  std::string lower(ending);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const OutputFormat* format : OutputFormats())
    if (std::find(format->endings.begin(), format->endings.end(), lower) != format->endings.end()) return format;
  return nullptr;
}

std::string WriteCapture(const OutputFormat& format, const Capture& capture, const WallTime& date,
                         const FormatChoices& choices) {
  std::string out;
  const std::unique_ptr<SampleSink> sink = format.makeSink({[&out](std::string_view text) {
                                                              out += text;
                                                              return Result<void>();
                                                            },
                                                            date, capture.samples.size(), choices});
  // A sink takes no call after a failed one. Its failures are its writer's, and this writer appends
  // to memory: none comes, and the text is the whole output.
  Result<void> written = sink->Begin({capture.sourceName, capture.lines, capture.timeLine.Measured()});
  if (written.ok() && capture.triggerSample) written = sink->Trigger(*capture.triggerSample);
  // The line as the output counts it: sample 0 at time 0.
  std::vector<TimeMark> marks;
  const TimeLineView line = capture.timeLine.View();
  if (!line.Empty()) line.AppendSlice(line.First(), line.End(), line.First(), line.TimeOf(line.First()), marks);
  for (const Gap& gap : capture.timeLine.Gaps())
    if (written.ok()) written = sink->Gap({gap.firstSample - line.First(), gap.endSample - line.First(), gap.length, gap.usual});
  if (written.ok() && !capture.samples.empty()) written = sink->Append({capture.samples, TimeLineView(marks)});
  SampleStreamEnd end;
  end.samples = capture.samples.size();
  end.length = capture.timeLine.Length();
  if (written.ok()) written = sink->End(end);
  return out;
}
