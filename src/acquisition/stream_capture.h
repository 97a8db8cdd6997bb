#pragma once
// A capture without a window, of any length: one thread samples the source chunk by chunk into a
// lock-free ring (chunk_sampler.h), another takes the chunks, finds the trigger and hands the
// output to a sink as it comes (capture_selection.h), and the calling thread reports progress
// until both are done. Memory stays bounded however long it runs: the ring, the pretrigger and
// what the sink keeps.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "acquisition/capture_selection.h"
#include "core/clock.h"
#include "core/sample_sink.h"
#include "ports/status_source.h"

struct StreamProgress {
  bool waiting = false;     // for the trigger
  uint64_t taken = 0;       // reads so far
  uint64_t written = 0;     // samples handed to the output
  Duration elapsed;         // since the first read
};

struct StreamCaptureResult {
  enum class Outcome { Complete, Interrupted, TimedOut, PortFailed, WriteFailed };
  Outcome outcome = Outcome::Complete;
  bool began = false;                       // the output has a beginning (and so an end)
  uint64_t samples = 0;                     // in the output
  Duration length;                          // of the output
  std::optional<uint64_t> triggerSample;    // in the output
  uint64_t taken = 0;                       // reads in all, waiting included
  Duration sampling;                        // from the first read to the last
  uint64_t lostInOutput = 0, lostInAll = 0; // reads the writer could not take
  int writeError = 0;                       // errno
  std::string portFault;                    // CP437
};

struct StreamCaptureSettings {
  CaptureLimits limits;
  uint16_t reload = 2;                      // the busy countdown after each read
  size_t ringChunks = 1024;                 // 4 MiB of samples: 0.15 s unpaced, 8 s at 2 us a read
  Duration reportEvery = Duration::Milliseconds(250);
};

StreamCaptureResult RunStreamCapture(StatusSource& source, Clock& clock, SampleSink& sink,
                                     const StreamCaptureSettings& settings, const std::atomic<bool>& interrupt,
                                     const std::function<void(const StreamProgress&)>& report);
