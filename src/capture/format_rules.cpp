/*
 * Answers questions about an output format by reading the flags, count and words of its record, so
 * a new format needs no case here. FormatTakes compares a request with the record and returns the
 * first rule broken as a usage failure. The other functions turn a record, some with a sample
 * count, into a yes or no or a German phrase. Nothing here keeps state.
 */
#include "capture/format_rules.h"

#include <vector>

#include "core/german_numbers.h"
#include "core/german_text.h"

namespace {
// The format in a message: "eine Aufzeichnung (.log)".
std::string Named(const OutputFormat& f) { return std::string(f.oneOf) + " (" + std::string(f.endings.front()) + ")"; }

constexpr std::string_view kExactField = "@EXACT@";
}  // namespace

std::string AnyLinesFormats() {
  std::vector<std::string> titles;
  for (const OutputFormat* f : OutputFormats())
    if (f->anyLines) titles.emplace_back(f->title);
  return Listed(titles);
}

std::string FormatHelp(const OutputFormat& format) {
  std::string text(format.help);
  // Only the first field is replaced, and a format without exactSamples keeps its text unchanged.
  if (const size_t at = text.find(kExactField); at != std::string::npos && format.exactSamples)
    text.replace(at, kExactField.size(), GermanCount(*format.exactSamples));
  return text;
}

Result<void> FormatTakes(const OutputFormat& f, const CaptureRequest& r) {
  if (!f.anyLines && !r.lines.IsScreen())
    return UsageFailure(Named(f) + " hält die vier Statusleitungen des Bildschirms: mit --lines nur als " +
                        AnyLinesFormats());
  // The member pointer picks the flag to test, so each refusal lists the formats that do take the
  // option, straight from the records.
  const auto takers = [](bool OutputFormat::*flag) {
    std::vector<std::string> named;
    for (const OutputFormat* other : OutputFormats())
      if (other->*flag) named.push_back(Named(*other));
    return Listed(named);
  };
  if (r.choices.sampleRate && !f.uniform)
    return UsageFailure("--samplerate gilt nur für " + takers(&OutputFormat::uniform) + ", nicht für " + Named(f));
  if (r.choices.timeUnitPs && !f.stamped)
    return UsageFailure("--timescale gilt nur für " + takers(&OutputFormat::stamped) + ", nicht für " + Named(f));
  // An unset sample limit also compares unequal to the exact count, so the caller has to fill that
  // count in before asking. A duration or a continuous run is refused even when the count matches.
  if (f.exactSamples && (r.limits.duration || r.continuous || r.limits.samples != f.exactSamples)) {
    return UsageFailure(Named(f) + " hält genau " + GermanSamples(*f.exactSamples) + ": --samples " +
                        std::to_string(*f.exactSamples) +
                        " oder keine Angabe, kein --time, kein --continuous");
  }
  return {};
}

bool KeptAfterPortFault(const OutputFormat& format) { return format.streams; }

std::string NotKeptAfterPortFault(const OutputFormat& format, uint64_t samples) {
  std::string text = "nach " + GermanSamplesDative(samples);
  if (format.exactSamples)
    text += ", " + std::string(format.oneOf) + " hält aber genau " + GermanCount(*format.exactSamples);
  return text;
}

std::string_view PortFaultToldAtEnd(const OutputFormat& format) {
  return format.notesAtEnd ? "; der Kommentar am Ende nennt den Fehler" : "";
}

std::string_view LossToldAtEnd(const OutputFormat& format) {
  return format.notesAtEnd ? " (in der Datei am Ende vermerkt)" : "";
}

std::optional<std::string> RefusedWhenShort(const OutputFormat& format, uint64_t samples) {
  // A count above the exact one is refused like one below it: with 64,896 required, both 64,895
  // and 64,897 give the message.
  if (!format.exactSamples || samples == *format.exactSamples) return std::nullopt;
  return "abgebrochen nach " + GermanSamplesDative(samples) + "; " + std::string(format.oneOf) + " hält genau " +
         GermanCount(*format.exactSamples) + ", keine Datei geschrieben";
}

bool ExportsTheWindowsCapture(const OutputFormat& format) { return format.streams && !format.exactSamples; }
