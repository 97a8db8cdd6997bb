#pragma once
// The formats a capture is written in, as records in one list (output_formats.cpp): the command
// line's --format, its rule of file endings and its help, --vcd and F12 take from it what they
// need. A format is one file, its sink's, that defines the record, and one line in the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "capture/sample_sink.h"
#include "core/capture.h"
#include "core/wall_time.h"

// What the user chose of a format's own settings; none: the format's own choice.
struct FormatChoices {
  std::optional<uint64_t> sampleRate;  // output samples a second (--samplerate), for uniform samples
  std::optional<int64_t> timeUnitPs;   // the unit the times are rounded to (--timescale), for stamped times
};

// What a format's sink is made with.
struct FormatSinkSetup {
  // Takes the output as it is ready and returns the failure of the write, if one failed.
  std::function<Result<void>(std::string_view)> write;
  WallTime date;  // when the output is made, for a header that names it
  // The output's samples where the whole capture is handed over at once (F12, --vcd); none for a
  // stream, whose length is known only at its end.
  std::optional<uint64_t> wholeSamples;
  FormatChoices choices = {};
};

struct OutputFormat {
  std::string_view name;   // --format NAME
  std::string_view title;  // what the texts call it: "VCD"
  std::string_view oneOf;  // one output of it, in a message: "eine Aufzeichnung"
  // File endings in lower case, the first the format's own (the one F12 and --vcd give a name).
  std::span<const std::string_view> endings;
  std::string_view help;   // its line in the help, after the ending; @EXACT@ the exactSamples
  // Written while the capture samples, of any length, kept up to the last good read when the port
  // fails; else written at the end, whole or not at all.
  bool streams = true;
  bool anyLines = true;    // holds the lines --lines chooses; else the screen's four alone
  // Its end says what the capture lacks: the samples the writer could not keep up with, the fault
  // of a port that failed.
  bool notesAtEnd = false;
  std::optional<uint64_t> exactSamples;  // holds exactly this many samples, no time and no trigger
  bool uniform = false;    // samples at one rate of its own, which --samplerate may choose
  bool stamped = false;    // each change at its time in a unit of its own, which --timescale may choose
  std::unique_ptr<SampleSink> (*makeSink)(const FormatSinkSetup& setup) = nullptr;
};

// Every format, in the order the help names them. The first is the one of an output without a file
// ending, of the standard output, of F12 and of --vcd.
std::span<const OutputFormat* const> OutputFormats();
const OutputFormat& DefaultFormat();
// The format named so (--format), or of this file ending (any case, with its dot), or none.
const OutputFormat* FormatNamed(std::string_view name);
const OutputFormat* FormatOfEnding(std::string_view ending);

// The bytes of a whole capture in the format: the samples and their time line, the trigger and the
// gaps of the line, as a stream of them would be written.
std::string WriteCapture(const OutputFormat& format, const Capture& capture, const WallTime& date,
                         const FormatChoices& choices = {});
