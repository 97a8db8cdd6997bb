#pragma once
// The sampling of one capture, the window's and one without a window alike: the sampler's steps
// run on the threads that read the port (a StepRunner), their chunks go into the capture's
// selection, and the capture ends in one of the outcome's endings.
//
// Where the selection takes the chunks is its sink's matter:
// - A sink that only fills memory made beforehand (the window's capture image) takes each chunk
//   within the step that read it. Nothing there waits or allocates, and the sampler stops at the
//   exact sample the output ends with.
// - A sink that writes (a file, a pipe) must never hold the reads up. The steps then put their
//   chunks into a lock-free ring, and the caller's thread, woken by the runner about every
//   `asideEveryNs`, hands them to the selection. The steps never wait for it: with the ring full
//   they read on into a spare chunk and drop it, counting the reads, so the times of everything
//   handed over stay the measured ones; the output tells the dropped reads as lost. The steps read
//   on ahead of the selection, which alone finds where a time or a trigger's count ends: a read
//   that fails after the last sample the output wanted takes nothing from it.
// Memory stays bounded however long a capture runs: the ring, the pretrigger and what the sink keeps.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "capture/capture_selection.h"
#include "capture/sample_chunk.h"
#include "capture/sampler.h"
#include "capture/spsc_ring.h"
#include "core/clock.h"
#include "ports/port_source.h"
#include "ports/step_runner.h"

struct SamplingProgress {
  bool waiting = false;     // for the trigger
  uint64_t taken = 0;       // reads so far
  uint64_t written = 0;     // samples handed to the output
  Duration elapsed;         // since the first read
};

struct SamplingOutcome {
  // Interrupted: stopped from outside (a stop signal, the capture or its wait left at the window).
  enum class Ending { Complete, Interrupted, TimedOut, PortFailed, WriteFailed };
  Ending ending = Ending::Complete;
  bool began = false;                       // the output has a beginning (and so an end)
  uint64_t samples = 0;                     // in the output
  Duration length;                          // of the output
  std::optional<uint64_t> triggerSample;    // in the output
  uint64_t taken = 0;                       // reads in all, waiting included
  Duration sampling;                        // from the first read to the last
  uint64_t lostInOutput = 0, lostInAll = 0; // reads the selection could not take
  Result<void> writing;
  Result<void> portReading;
  uint64_t gaps = 0;                        // in the output
  Duration longestGap;
};

struct SamplingDriveSettings {
  RegisterSet registers = kStatusRegisterOnly;
  uint32_t countdownSteps = 0;              // the busy countdown after each read
  // Chunks in the ring between the steps and the selection (a power of two); 0: no ring, the
  // selection takes each chunk in the step that read it.
  size_t ringChunks = 0;
  // How often the caller's thread is woken while the steps run (the ring's hand-over, `aside`).
  uint64_t asideEveryNs = 1000000;
};

struct SamplingDriveHooks {
  // On the threads that read the port, before every step: whether to stop now.
  std::function<bool()> stopAsked;
  // Where the selection runs, once: the output begins (a trigger's wait is over).
  std::function<void()> began;
  // On the caller's thread about every asideEveryNs while the steps run; a failure (a reader of
  // the output that has gone) ends the capture as a failed write. Must not throw.
  std::function<Result<void>(const SamplingProgress&)> aside;
  // Given where the selection takes the chunks in the steps: the trigger's wait runs in stretches
  // of reads (Sampler::kStepNs), and between them this runs on the caller's thread; false leaves
  // the wait.
  std::function<bool()> betweenStretches;
};

// Samples `source` on `runner` into `selection` until the selection is complete, it times out or
// a write fails, the port fails, or a stop is asked; then ends the output (CaptureSelection::Finish).
SamplingOutcome DriveSampling(PortSource& source, Clock& clock, CaptureSelection& selection, StepRunner& runner,
                              const SamplingDriveSettings& settings, const SamplingDriveHooks& hooks);
