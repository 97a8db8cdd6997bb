#pragma once
// A capture without a window, of any length: the threads that read the port sample the source
// chunk by chunk into a lock-free ring, and the calling thread, woken by them every millisecond,
// hands the chunks to the selection, which finds the trigger and the gaps and gives the output to
// a sink as it comes (capture/sampling_drive.h), and reports the progress meanwhile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/capture_selection.h"
#include "capture/sampling_drive.h"
#include "core/clock.h"
#include "capture/sample_sink.h"
#include "core/line_selection.h"
#include "ports/port_source.h"
#include "ports/step_runner.h"

struct StreamCaptureSettings {
  CaptureLimits limits;
  LineSelection lines = LineSelection::Screen();
  uint16_t delayCount = 2;                  // the busy countdown after each read, as CaptureSamples takes it
  // Chunks in the ring; 0: as many as the source needs (a fast one fills a chunk in 100 us and
  // gets 256 of 16 KiB; a slow one stamps every read and gets 64 of 80 KiB, a third of a second
  // at 1.37 us a read).
  size_t ringChunks = 0;
  Duration reportEvery = Duration::Milliseconds(250);
  // The threads that read the port; none: a thread of the capture's own at ordinary priority.
  StepRunner* runner = nullptr;
  // Looked at between reports (every few tens of milliseconds), also while the trigger is awaited
  // and nothing is written: a failure (a reader that has gone) ends the capture as a failed write.
  std::function<Result<void>()> checkOutput;
};

SamplingOutcome RunStreamCapture(PortSource& source, Clock& clock, SampleSink& sink,
                                     const StreamCaptureSettings& settings, const std::atomic<int>& interrupt,
                                     const std::function<void(const SamplingProgress&)>& report);
