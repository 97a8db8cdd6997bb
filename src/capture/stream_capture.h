#pragma once
// A capture without a window, of any length: the threads that read the port sample the source
// chunk by chunk into a lock-free ring (chunk_sampler.h), another thread takes the chunks, finds
// the trigger and the gaps and hands the output to a sink as it comes (capture_selection.h), and
// the calling thread reports progress until both are done. Memory stays bounded however long it runs: the ring, the pretrigger and
// what the sink keeps.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/capture_selection.h"
#include "core/clock.h"
#include "capture/sample_sink.h"
#include "core/line_selection.h"
#include "ports/port_source.h"
#include "ports/step_runner.h"

struct StreamProgress {
  bool waiting = false;     // for the trigger
  uint64_t taken = 0;       // reads so far
  uint64_t written = 0;     // samples handed to the output
  Duration elapsed;         // since the first read
};

struct StreamCaptureResult {
  enum class Ending { Complete, Interrupted, TimedOut, PortFailed, WriteFailed };
  Ending ending = Ending::Complete;
  bool began = false;                       // the output has a beginning (and so an end)
  uint64_t samples = 0;                     // in the output
  Duration length;                          // of the output
  std::optional<uint64_t> triggerSample;    // in the output
  uint64_t taken = 0;                       // reads in all, waiting included
  Duration sampling;                        // from the first read to the last
  uint64_t lostInOutput = 0, lostInAll = 0; // reads the writer could not take
  Result<void> writing;
  Result<void> portReading;
  uint64_t gaps = 0;                        // in the output
  Duration longestGap;
};

struct StreamCaptureSettings {
  CaptureLimits limits;
  LineSelection lines = LineSelection::Screen();
  uint16_t delayCount = 2;                  // the busy countdown after each read, as CaptureSamples takes it
  // Chunks in the ring; 0: as many as the source needs (a fast one fills a chunk in 100 us and
  // gets 256 of 16 KiB; a slow one stamps every read and gets 64 of 80 KiB, a third of a second
  // at 1.37 us a read).
  size_t ringChunks = 0;
  Duration reportEvery = Duration::Milliseconds(250);
  StepRunner* runner = nullptr;             // the threads that read the port; none: a thread of its own
  // Looked at between reports (every few tens of milliseconds), also while the trigger is awaited
  // and nothing is written: a failure (a reader that has gone) ends the capture as a failed write.
  std::function<Result<void>()> checkOutput;
};

StreamCaptureResult RunStreamCapture(PortSource& source, Clock& clock, SampleSink& sink,
                                     const StreamCaptureSettings& settings, const std::atomic<int>& interrupt,
                                     const std::function<void(const StreamProgress&)>& report);
