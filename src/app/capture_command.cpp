#include "app/capture_command.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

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
constexpr const char* kHelpHint = "Hilfe: lptanalyzer --help\n";

int Fail(std::ostream& err, const std::string& text, int status) {
  err << "lptanalyzer: " << text << "\n";
  return status;
}

// What became of the output when the port failed. A streamed output that began is kept up to the
// last good read (a dump with a closing comment that names the fault), in a file as in a stream: an
// hour of --continuous is not lost to a pulled cable. One that goes out only whole (a recording
// holds exactly 64,896 samples) is not written; an output that had not begun (the trigger still
// awaited) has nothing to keep.
std::string PortFailureOutcome(const CaptureOptions& o, const StreamCaptureResult& r, OutputTarget::Kind kind) {
  const std::string nothing =
      kind == OutputTarget::Kind::ReplacedFile ? "keine Datei geschrieben" : "nichts geschrieben";
  if (!r.began) return o.trigger ? "bevor der Trigger kam; " + nothing : nothing;
  if (!o.format->streams) {
    std::string text = "nach " + GermanSamplesDative(r.samples);
    if (o.format->exactSamples)
      text += ", " + std::string(o.format->oneOf) + " hält aber genau " + GermanCount(*o.format->exactSamples);
    return text + ": " + nothing;
  }
  return OutputName(o.output) + ": " + GermanSamples(r.samples) + " geschrieben (" + GermanSeconds(r.length) +
         "), bis zum letzten guten Lesen" + (o.format->notesAtEnd ? "; der Kommentar am Ende nennt den Fehler" : "");
}

// What the command says when the file is written: where, how many, how fast, where the trigger is.
std::string Summary(const CaptureOptions& o, const StreamCaptureResult& r) {
  std::string text = WrittenText(o.output) + ": " + GermanSamples(r.samples) + " in " +
                     GermanSeconds(r.length) + " (" + GermanRate(r.samples, r.length) + ")";
  if (r.triggerSample) text += ", Trigger bei Abtastwert " + GermanCount(*r.triggerSample);
  // Stretches without a read: what the lines did there is not in the file.
  if (r.gaps == 1) text += ", 1 Lücke von " + GermanShortTime(r.longestGap);
  else if (r.gaps > 1) text += ", " + GermanCount(r.gaps) + " Lücken, die längste " + GermanShortTime(r.longestGap);
  return text;
}
}  // namespace

int RunCaptureCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err,
                      bool progressOnTerminal) {
  auto parsed = ParseCaptureOptions(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    err << "lptanalyzer: " << *error << "\n" << kHelpHint;
    return kExitUsageError;
  }
  const CaptureOptions& o = std::get<CaptureOptions>(parsed);

  SteadyClock clock;
  Result<std::unique_ptr<PortSource>> opened =
      OpenPortFor(o.port ? o.port->c_str() : std::getenv("LPTANALYZER_PORT"), clock, err);
  if (!opened) return TellFailure(err, opened.WhatFailed());
  PortSource& source = **opened;
  const RegisterSet registers = o.lines.Registers();
  if ((source.Readable() & registers) != registers)
    return Fail(err, source.Name() + " liest nur die Statusleitungen; mit --lines geht das nicht", kExitFileError);
  if (const FailureOrNone failure = source.PrepareInputs(registers)) return TellFailure(err, *failure);

  Result<OutputTarget> target = OutputTarget::Open(o.output, std::nullopt);
  if (!target) return TellFailure(err, target.WhatFailed());

  const auto write = [&target](std::string_view text) {
    return target->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  };
  const OutputFormat& format = *o.format;
  const std::unique_ptr<SampleSink> sink = format.makeSink({write, LocalWallTime(std::time(nullptr)), std::nullopt, o.sampleRate});

  StreamCaptureSettings settings;
  settings.limits.samples = o.samples;
  settings.limits.duration = o.time;
  settings.limits.trigger = o.trigger;
  settings.limits.pretrigger = o.pretrigger;
  settings.limits.timeout = o.timeout;
  settings.lines = o.lines;
  // The port is read on threads of its own, at real-time priority where the system grants it.
  Result<std::unique_ptr<SamplingThreads>> sampling = StartSamplingFor(clock, err, o.quiet);
  if (!sampling) {
    target->Abandon();
    return TellFailure(err, sampling.WhatFailed());
  }
  settings.runner = sampling->get();
  // A reader that leaves is noticed at once, even while nothing is written (the trigger awaited).
  settings.checkOutput = [&target] { return target->ReaderGone(); };
  const bool showProgress = progressOnTerminal && !o.quiet;
  bool lineShown = false;
  const auto report = [&](const StreamProgress& p) {
    if (!showProgress) return;
    err << "\r" << ProgressText(p) << "\x1b[K" << std::flush;
    lineShown = true;
  };
  const StreamCaptureResult r = RunStreamCapture(source, clock, *sink, settings, FirstStopSignalAtomic(), report);
  if (lineShown) err << "\r\x1b[K" << std::flush;

  using Ending = StreamCaptureResult::Ending;
  if (r.lostInAll != 0)
    err << "lptanalyzer: Warnung: " << GermanCount(r.lostInAll)
        << " Abtastwerte gingen verloren, die Ausgabe kam nicht nach"
        << (r.lostInOutput != 0 && format.notesAtEnd ? " (in der Datei am Ende vermerkt)" : "") << "\n";
  switch (r.ending) {
    case Ending::TimedOut:
      target->Abandon();
      return Fail(err,
                  "kein Trigger (" + o.triggerText + ") innerhalb von " + GermanSeconds(*o.timeout) +
                      "; keine Datei geschrieben",
                  kExitNoTrigger);
    case Ending::PortFailed: {
      const std::string fault = FailureText(*r.portFault) + "; ";
      if (!r.began || !format.streams) {
        target->Abandon();
      } else if (const auto failure = target->Commit()) {
        return Fail(err, fault + FailureText(*failure), kExitFileError);
      }
      return Fail(err, fault + PortFailureOutcome(o, r, target->TargetKind()), kExitFileError);
    }
    case Ending::WriteFailed:
      target->Abandon();
      return TellFailure(err, *r.writeFailure);
    case Ending::Interrupted:
      if (!r.began) {
        target->Abandon();
        // Without a trigger the output begins with the first sample: the signal came before it.
        return Fail(err,
                    std::string(o.trigger ? "abgebrochen, bevor der Trigger kam" : "abgebrochen vor dem ersten Abtastwert") +
                        "; keine Datei geschrieben",
                    InterruptedStatus());
      }
      break;
    case Ending::Complete:
      break;
  }
  if (format.exactSamples && r.samples != *format.exactSamples) {
    target->Abandon();
    return Fail(err,
                "abgebrochen nach " + GermanSamplesDative(r.samples) + "; " + std::string(format.oneOf) +
                    " hält genau " + GermanCount(*format.exactSamples) + ", keine Datei geschrieben",
                InterruptedStatus());
  }
  if (const auto failure = target->Commit()) return TellFailure(err, *failure);
  if (!o.quiet) (o.output == "-" ? err : out) << Summary(o, r) << "\n";
  if (r.ending == Ending::Interrupted) return o.continuous ? 0 : InterruptedStatus();
  // A stop signal while the finished dump was flushed and put in place: the file is complete (that
  // takes a moment), and the status says that the job was asked to end, as in every other phase.
  if (FirstStopSignal() != 0 && !o.continuous) return InterruptedStatus();
  return 0;
}
