#pragma once
// The analyser: its state record, the capture buffer and the PC it runs on. Every operation of the
// shell, acquisition, display and recording takes it as its one argument.
#include <cstdint>

#include "platform/machine.h"
#include "shell/analyzer_state.h"

// The capture buffer: 32,761 16-bit elements, zero-filled, on a paragraph boundary.
constexpr uint32_t kCaptureBufferElements = 32761;
constexpr uint32_t kCaptureBufferBytes = kCaptureBufferElements * 2;  // 65,522
// The capture image: the first 65,000 bytes of the buffer.
constexpr uint32_t kCaptureImageBytes = 65000;
constexpr uint32_t kFirstSampleOffset = 16;
constexpr uint32_t kSampleCount = 64896;

struct Analyzer {
  explicit Analyzer(Machine& machine) : pc(machine) {}
  AnalyzerState state;
  Machine& pc;
  uint16_t captureBufferSegment = 0;  // where start-up allocated the buffer

  // The capture image in memory (valid after start-up allocated the buffer).
  uint8_t* CaptureImage() { return pc.memory.At(captureBufferSegment, 0, kCaptureBufferBytes); }
};
