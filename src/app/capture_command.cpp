#include "app/capture_command.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "capture/format_rules.h"
#include "capture/stream_capture.h"
#include "app/capture_options.h"
#include "app/command_output.h"
#include "app/port_start.h"
#include "app/progress_line.h"
#include "core/failure_text.h"
#include "core/stop_request.h"
#include "files/output_target.h"
#include "ports/steady_clock.h"

namespace {
int Fail(std::ostream& err, const std::string& text, int status) {
  err << "lptanalyzer: " << text << "\n";
  return status;
}

// What became of the output when the port failed. A streamed output that began is kept up to the
// last good read (a dump with a closing comment that names the fault), in a file as in a stream: an
// hour of --continuous is not lost to a pulled cable. One that goes out only whole (a recording
// holds exactly 64,896 samples) is not written; an output that had not begun (the trigger still
// awaited) has nothing to keep.
std::string PortFailureOutcome(const CaptureOptions& o, const SamplingOutcome& r, OutputTarget::Kind kind) {
  const std::string nothing =
      kind == OutputTarget::Kind::ReplacedFile ? "keine Datei geschrieben" : "nichts geschrieben";
  if (!r.began) return o.capture.limits.trigger ? "bevor der Trigger kam; " + nothing : nothing;
  if (!KeptAfterPortFault(*o.format)) return NotKeptAfterPortFault(*o.format, r.samples) + ": " + nothing;
  return OutputName(o.output) + ": " + GermanSamples(r.samples) + " geschrieben (" + GermanSeconds(r.length) +
         "), bis zum letzten guten Lesen" + std::string(PortFaultToldAtEnd(*o.format));
}

// What the command says when the file is written: where, how many, how fast, where the trigger is.
std::string Summary(const CaptureOptions& o, const SamplingOutcome& r) {
  std::string text = WrittenText(o.output) + ": " + GermanSamples(r.samples) + " in " +
                     GermanSeconds(r.length) + " (" + GermanRate(r.samples, r.length) + ")";
  if (r.triggerSample) text += ", Trigger bei Abtastwert " + GermanCount(*r.triggerSample);
  // Stretches without a read: what the lines did there is not in the file.
  if (r.gaps == 1) text += ", 1 Lücke von " + GermanShortTime(r.longestGap);
  else if (r.gaps > 1) text += ", " + GermanCount(r.gaps) + " Lücken, die längste " + GermanShortTime(r.longestGap);
  return text;
}

// The source the options name, open and ready to read their lines; else the status that ends the
// command, told on `err`.
std::optional<int> OpenSource(const CaptureOptions& o, Clock& clock, std::ostream& err,
                              std::unique_ptr<PortSource>& source) {
  Result<std::unique_ptr<PortSource>> opened =
      OpenPortFor(o.port ? o.port->c_str() : std::getenv("LPTANALYZER_PORT"), clock, err);
  if (!opened) return TellFailure(err, opened.WhatFailed());
  source = std::move(*opened);
  const RegisterSet registers = o.capture.lines.Registers();
  if ((source->Readable() & registers) != registers)
    return Fail(err, source->Name() + " liest nur die Statusleitungen; mit --lines geht das nicht", kExitFileError);
  if (const Result<void> prepared = source->PrepareInputs(registers); !prepared.ok())
    return TellFailure(err, prepared.WhatFailed());
  return std::nullopt;
}

// The capture run with the progress line on a terminal; its settings are the options' own, with
// the threads that read the port and the look at the output's reader.
SamplingOutcome RunCapture(const CaptureOptions& o, PortSource& source, Clock& clock, SampleSink& sink,
                               StepRunner& runner, OutputTarget& target, std::ostream& err, bool showProgress) {
  StreamCaptureSettings settings = o.capture;
  settings.runner = &runner;
  // A reader that leaves is noticed at once, even while nothing is written (the trigger awaited).
  settings.checkOutput = [&target] { return target.ReaderGone(); };
  bool lineShown = false;
  const auto report = [&](const SamplingProgress& p) {
    if (!showProgress) return;
    err << "\r" << ProgressText(p) << "\x1b[K" << std::flush;
    lineShown = true;
  };
  const SamplingOutcome r = RunStreamCapture(source, clock, sink, settings, FirstStopSignalAtomic(), report);
  if (lineShown) err << "\r\x1b[K" << std::flush;
  return r;
}

int PortFailed(const CaptureOptions& o, const SamplingOutcome& r, OutputTarget& target, std::ostream& err) {
  const std::string fault = FailureText(r.portReading.WhatFailed()) + "; ";
  if (!r.began || !KeptAfterPortFault(*o.format)) {
    target.Abandon();
  } else if (const Result<void> committed = target.Commit(); !committed.ok()) {
    return Fail(err, fault + FailureText(committed.WhatFailed()), kExitFileError);
  }
  return Fail(err, fault + PortFailureOutcome(o, r, target.TargetKind()), kExitFileError);
}

// A capture that ended without its output: the status, told on `err`; none where the output is
// to be kept.
std::optional<int> EndedWithout(const CaptureOptions& o, const SamplingOutcome& r, OutputTarget& target,
                                std::ostream& err) {
  using Ending = SamplingOutcome::Ending;
  switch (r.ending) {
    case Ending::TimedOut:
      target.Abandon();
      return Fail(err,
                  "kein Trigger (" + o.triggerText + ") innerhalb von " + GermanSeconds(*o.capture.limits.timeout) +
                      "; keine Datei geschrieben",
                  kExitNoTrigger);
    case Ending::PortFailed:
      return PortFailed(o, r, target, err);
    case Ending::WriteFailed:
      target.Abandon();
      return TellFailure(err, r.writing.WhatFailed());
    case Ending::Interrupted:
      if (r.began) break;
      target.Abandon();
      // Without a trigger the output begins with the first sample: the signal came before it.
      return Fail(err,
                  std::string(o.capture.limits.trigger ? "abgebrochen, bevor der Trigger kam"
                                                       : "abgebrochen vor dem ersten Abtastwert") +
                      "; keine Datei geschrieben",
                  InterruptedStatus());
    case Ending::Complete:
      break;
  }
  if (const auto refused = RefusedWhenShort(*o.format, r.samples)) {
    target.Abandon();
    return Fail(err, *refused, InterruptedStatus());
  }
  return std::nullopt;
}

// What the capture came to: the output kept or not, and the status.
int Conclude(const CaptureOptions& o, const SamplingOutcome& r, OutputTarget& target, std::ostream& out,
             std::ostream& err) {
  if (r.lostInAll != 0)
    err << "lptanalyzer: Warnung: " << GermanCount(r.lostInAll) << " Abtastwerte gingen verloren, die Ausgabe kam nicht nach"
        << (r.lostInOutput != 0 ? LossToldAtEnd(*o.format) : "") << "\n";
  if (const std::optional<int> status = EndedWithout(o, r, target, err)) return *status;
  if (const Result<void> committed = target.Commit(); !committed.ok()) return TellFailure(err, committed.WhatFailed());
  if (!o.quiet) (o.output == "-" ? err : out) << Summary(o, r) << "\n";
  if (r.ending == SamplingOutcome::Ending::Interrupted) return o.continuous ? 0 : InterruptedStatus();
  // A stop signal while the finished dump was flushed and put in place: the file is complete (that
  // takes a moment), and the status says that the job was asked to end, as in every other phase.
  if (FirstStopSignal() != 0 && !o.continuous) return InterruptedStatus();
  return 0;
}
}  // namespace

int RunCaptureCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err,
                      bool progressOnTerminal) {
  const Result<CaptureOptions> o = ParseCaptureOptions(args);
  if (!o) return TellFailure(err, o.WhatFailed());
  SteadyClock clock;
  std::unique_ptr<PortSource> source;
  if (const std::optional<int> status = OpenSource(*o, clock, err, source)) return *status;
  Result<OutputTarget> target = OutputTarget::Open(o->output, std::nullopt);
  if (!target) return TellFailure(err, target.WhatFailed());
  const auto write = [&target](std::string_view text) {
    return target->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  };
  const std::unique_ptr<SampleSink> sink = o->format->makeSink({write, LocalWallTime(std::time(nullptr)), std::nullopt, o->choices});
  // The port is read on threads of its own, at real-time priority where the system grants it.
  Result<std::unique_ptr<SamplingThreads>> sampling = StartSamplingFor(clock, err, o->quiet);
  if (!sampling) {
    target->Abandon();
    return TellFailure(err, sampling.WhatFailed());
  }
  const SamplingOutcome r =
      RunCapture(*o, *source, clock, *sink, **sampling, *target, err, progressOnTerminal && !o->quiet);
  return Conclude(*o, r, *target, out, err);
}
