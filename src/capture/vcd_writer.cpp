#include "capture/vcd_writer.h"

#include <span>

#include "files/atomic_file.h"
#include "capture/vcd_capture_sink.h"

std::string WriteVcd(const Capture& capture, const WallTime& date) {
  std::string out;
  VcdCaptureSink sink(
      [&out](std::string_view text) {
        out += text;
        return FailureOrNone();
      },
      date, capture.samples.size() + 1);
  // A sink takes no call after a failed one. Its failures are its writer's, and this writer appends
  // to memory: none comes, and the text is the whole dump.
  FailureOrNone failure = sink.Begin({capture.sourceName, capture.lines, capture.timeLine.Measured()});
  if (!failure && capture.triggerSample) failure = sink.Trigger(*capture.triggerSample);
  // The line as the dump counts it: sample 0 at time 0.
  std::vector<TimeMark> marks;
  const TimeLineView line = capture.timeLine.View();
  if (!line.Empty()) line.AppendSlice(line.First(), line.End(), line.First(), line.TimeOf(line.First()), marks);
  for (const Gap& gap : capture.timeLine.Gaps())
    if (!failure) failure = sink.Gap({gap.firstSample - line.First(), gap.endSample - line.First(), gap.length, gap.usual});
  if (!failure && !capture.samples.empty()) failure = sink.Append({capture.samples, TimeLineView(marks)});
  SampleStreamEnd end;
  end.samples = capture.samples.size();
  end.length = capture.timeLine.Length();
  if (!failure) failure = sink.End(end);
  return out;
}

FailureOrNone WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date) {
  const std::string text = WriteVcd(capture, date);
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
