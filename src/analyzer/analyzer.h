#pragma once
// The analyser: its state record, the capture buffer and the PC it runs on. Every operation of the
// shell, acquisition, display and recording takes it as its one argument.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/time_line.h"
#include "analyzer/analyzer_state.h"
#include "core/capture_layout.h"
#include "dos/line_input.h"
#include "pc/machine.h"

struct Analyzer {
  explicit Analyzer(Machine& machine) : pc(machine) {}
  AnalyzerState state;
  Machine& pc;
  LineInput lineInput{pc.console, pc.keyboard};  // the line and read position of the line input
  uint16_t captureBufferSegment = 0;  // where start-up allocated the buffer
  // When the samples in the image were taken: set by every capture of this run, none for a
  // loaded recording (a recording holds no time).
  std::optional<TimeLine> captureTimeLine;
  // The image holds samples of this run: taken by a capture or loaded from a recording. Until then
  // it is the zero fill of start-up, and F12 has nothing to export.
  bool imageHoldsCapture = false;
  // What the capture's selection marked in it: the trigger sample (TRIGG's capture begins there),
  // and the stretches in which the system held the reads up. They belong to captureTimeLine.
  std::optional<uint64_t> captureTrigger;
  std::vector<Gap> captureGaps;
  // Why the last capture did not happen: shown in place of the title until a capture succeeds
  // again. The image keeps the samples it had.
  Result<void> portReading;

  // The capture image in memory (valid after start-up allocated the buffer).
  uint8_t* CaptureImage() { return pc.memory.At(captureBufferSegment, 0, kCaptureBufferBytes); }
};
