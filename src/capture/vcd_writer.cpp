#include "capture/vcd_writer.h"

#include <span>

#include "files/atomic_file.h"
#include "capture/vcd_capture_sink.h"

std::string WriteVcd(const Capture& capture, const WallTime& date) {
  std::string out;
  VcdCaptureSink sink(
      [&out](std::string_view text) {
        out += text;
        return Outcome();
      },
      date, capture.samples.size() + 1);
  sink.Begin({capture.sourceName, capture.lines, capture.timeLine.Measured()});
  if (capture.triggerSample) sink.Trigger(*capture.triggerSample);
  // The line as the dump counts it: sample 0 at time 0.
  std::vector<TimeMark> marks;
  const TimeLineView line = capture.timeLine.View();
  if (!line.Empty()) line.AppendSlice(line.First(), line.End(), line.First(), line.TimeOf(line.First()), marks);
  for (const Gap& gap : capture.timeLine.Gaps())
    sink.Gap({gap.firstSample - line.First(), gap.endSample - line.First(), gap.length, gap.usual});
  if (!capture.samples.empty()) sink.Append({capture.samples, TimeLineView(marks)});
  SampleStreamEnd end;
  end.samples = capture.samples.size();
  end.length = capture.timeLine.Length();
  sink.End(end);
  return out;
}

Outcome WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date) {
  const std::string text = WriteVcd(capture, date);
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
