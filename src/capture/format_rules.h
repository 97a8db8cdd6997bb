#pragma once
// What each output format keeps, refuses and says, from its record (output_format.h): the command
// line and the capture command ask these, and read no flag of a format themselves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capture_selection.h"
#include "capture/output_format.h"
#include "core/failure.h"
#include "core/line_selection.h"

// "VCD oder CSV": the formats that hold the lines --lines chooses.
std::string AnyLinesFormats();

// The format's line in the help, after its endings, with its numbers filled in.
std::string FormatHelp(const OutputFormat& format);

// A capture as the command line asks for it, for the formats' rules.
struct CaptureRequest {
  const LineSelection& lines;
  const CaptureLimits& limits;
  bool continuous = false;
  FormatChoices choices;  // --samplerate, --timescale
};

// Whether the format can hold such a capture, before any sampling: the usage failure that says
// why not (a recording holds the screen's four lines and exactly its count of samples; only a
// format of uniform samples takes a sample rate, only one of stamped times a time unit).
Result<void> FormatTakes(const OutputFormat& format, const CaptureRequest& request);

// After a port fault, whether an output that began is kept up to the last good read (a stream);
// else nothing is written, and `NotKeptAfterPortFault` says why ("nach 1.000 Abtastwerten, eine
// Aufzeichnung hält aber genau 64.896").
bool KeptAfterPortFault(const OutputFormat& format);
std::string NotKeptAfterPortFault(const OutputFormat& format, uint64_t samples);

// Where the output itself tells what the capture lacks, the words for the terminal that say so:
// after a port fault ("; der Kommentar am Ende nennt den Fehler") and after samples lost
// (" (in der Datei am Ende vermerkt)"); empty for a format that tells neither.
std::string_view PortFaultToldAtEnd(const OutputFormat& format);
std::string_view LossToldAtEnd(const OutputFormat& format);

// An output that holds a fixed count of samples and was cut short (Ctrl-C) is not written: the
// words that say so ("…; eine Aufzeichnung hält genau 64.896, keine Datei geschrieben"), or none
// where these samples make an output of the format.
std::optional<std::string> RefusedWhenShort(const OutputFormat& format, uint64_t samples);

// Whether F12 may write the window's capture in the format: a stream of any count of samples and
// time (a recording is SAVE's).
bool ExportsTheWindowsCapture(const OutputFormat& format);
