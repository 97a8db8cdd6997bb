#include "app/capture_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "capture/format_rules.h"
#include "capture/trigger_parser.h"
#include "core/failure_text.h"
#include "core/german_text.h"
#include "ports/source_selection.h"

namespace {
std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

constexpr const char* kCountForm = "ganze Zahl, mit k = 1.000 oder M = 1.000.000, z. B. 100M";
constexpr const char* kTimeForm = "Zahl mit Einheit ms, s oder min, z. B. 500ms, 2s, 1.5min";

// The options that take a value.
constexpr std::string_view kValueOptions[] = {"--port",       "--lines",   "--samples", "--time",
                                              "--trigger",    "--pretrigger", "--timeout", "--format",
                                              "--samplerate"};

std::string AllLineNames() {
  std::string names;
  for (const PortLine& line : kPortLines) names += (names.empty() ? "" : ", ") + std::string(line.name);
  return names;
}
constexpr std::string_view kFlagOptions[] = {"--continuous", "--quiet"};

// The formats' names, for --format.
std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const OutputFormat* f : OutputFormats()) names.emplace_back(f->name);
  return names;
}

// ".vcd oder .log": every format's endings.
std::string AllEndings() {
  std::vector<std::string> endings;
  for (const OutputFormat* f : OutputFormats())
    for (const std::string_view e : f->endings) endings.emplace_back(e);
  return Listed(endings);
}

// "16M", "64k", "100": a count as --samples and --pretrigger take it.
std::string ShortCount(uint64_t n) {
  if (n != 0 && n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n != 0 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

// "100 Tage: 144000min": the longest --time and --timeout, in days and as the options write it.
std::string LongestTimeText() {
  constexpr int64_t kMinute = Duration::Seconds(60).Picoseconds();
  const int64_t minutes = kLongestCaptureTime.Picoseconds() / kMinute;
  return std::to_string(minutes / (24 * 60)) + " Tage: " + std::to_string(minutes) + "min";
}
}  // namespace

std::optional<uint64_t> ParseSampleRate(std::string_view text) {
  if (text.ends_with("Hz")) text.remove_suffix(2);
  uint64_t factor = 1;
  if (text.ends_with('k')) factor = 1000, text.remove_suffix(1);
  else if (text.ends_with('M')) factor = 1000000, text.remove_suffix(1);
  else if (text.ends_with('G')) factor = 1000000000, text.remove_suffix(1);
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  value *= factor;
  if (value == 0 || value > 1000000000) return std::nullopt;
  return value;
}

Result<void> CheckPortOption(std::string_view value) {
  if (value.empty()) return UsageFailure("--port: die Quelle fehlt");
  // Named on the command line, it is judged as the rest of it: before anything is opened.
  if (const Result<PortChoice> choice = ParsePortSetting(std::string(value).c_str()); !choice)
    return UsageFailure("--port: " + FailureReason(choice.WhatFailed()));
  return {};
}

std::string FormatChoice() {
  std::string choice;
  for (const std::string& name : FormatNames()) choice += (choice.empty() ? "" : "|") + name;
  return choice;
}

bool IsCaptureOption(std::string_view name) {
  return std::find(std::begin(kValueOptions), std::end(kValueOptions), name) != std::end(kValueOptions) ||
         std::find(std::begin(kFlagOptions), std::end(kFlagOptions), name) != std::end(kFlagOptions);
}

Result<LineSelection> ParseLines(std::string_view text) {
  if (text == "all") return LineSelection::All();
  std::vector<const PortLine*> lines;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    const PortLine* line = LineNamed(name);
    if (!line) {
      return UsageFailure("--lines: unbekannte Leitung " + Quoted(name) + " (all oder " + AllLineNames() + ")");
    }
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
      return UsageFailure("--lines: die Leitung " + std::string(name) + " ist zweimal genannt");
    }
    lines.push_back(line);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return LineSelection::Of(lines);
}

std::optional<uint64_t> ParseSampleCount(std::string_view text, bool zeroAllowed) {
  uint64_t factor = 1;
  if (text.ends_with('k')) factor = 1000, text.remove_suffix(1);
  else if (text.ends_with('M')) factor = 1000000, text.remove_suffix(1);
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  if (value > std::numeric_limits<uint64_t>::max() / factor / 2) return std::nullopt;
  value *= factor;
  if (value == 0 && !zeroAllowed) return std::nullopt;
  return value;
}

Result<CaptureOptions> ParseCaptureOptions(const std::vector<std::string_view>& args) {
  CaptureOptions o;
  std::vector<std::string> outputs;
  std::vector<std::string> seen;
  const OutputFormat* format = nullptr;
  std::optional<std::string> triggerText;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty name is none: it would be found only when the capture, perhaps hours long, is done.
    if (arg.empty()) return UsageFailure("--capture: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)");
    if (arg == "-" || arg[0] != '-') {
      outputs.emplace_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const bool takesValue = std::find(std::begin(kValueOptions), std::end(kValueOptions), name) != std::end(kValueOptions);
    const bool isFlag = std::find(std::begin(kFlagOptions), std::end(kFlagOptions), name) != std::end(kFlagOptions);
    // A job named again: the job it is, not an unknown option.
    if (name == "--capture") return UsageFailure("--capture ist zweimal angegeben");
    if (name == "--vcd" || name == "--help" || name == "--version")
      return UsageFailure(std::string(name) + " ist ein Auftrag für sich, keine Option von --capture (lptanalyzer " +
                          std::string(name) + " …)");
    if (!takesValue && !isFlag) return UsageFailure("unbekannte Option " + Quoted(arg));
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      return UsageFailure(std::string(name) + " ist zweimal angegeben");
    seen.emplace_back(name);
    if (isFlag) {
      if (equals != std::string_view::npos) return UsageFailure(std::string(name) + " erwartet keinen Wert");
      if (name == "--continuous") o.continuous = true;
      if (name == "--quiet") o.quiet = true;
      continue;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      const char* what = name == "--time" || name == "--timeout" ? "die Zeit"
                         : name == "--trigger"                   ? "die Bedingung"
                         : name == "--port"                      ? "die Quelle"
                         : name == "--lines"                     ? "die Liste der Leitungen"
                         : name == "--format"                    ? "das Format"
                         : name == "--samplerate"                ? "die Rate"
                                                                 : "die Zahl";
      return UsageFailure(std::string(name) + ": " + what + " fehlt");
    }
    if (name == "--port") {
      LPT_TRY(CheckPortOption(value));
      o.port = std::string(value);
    } else if (name == "--samples" || name == "--pretrigger") {
      const auto count = ParseSampleCount(value, name == "--pretrigger");
      if (!count)
        return UsageFailure(std::string(name) + ": " + Quoted(value) + " ist keine Anzahl (" +
               (name == "--samples" ? "ab 1, " : "") + kCountForm + ")");
      if (name == "--samples") o.capture.limits.samples = count;
      else o.capture.limits.pretrigger = *count;
    } else if (name == "--time" || name == "--timeout") {
      const auto time = ParseDuration(value);
      if ((time && *time > kLongestCaptureTime) || IsTooLongDuration(value))
        return UsageFailure(std::string(name) + ": " + Quoted(value) + " ist zu lang (höchstens " + LongestTimeText() + ")");
      if (!time || *time <= Duration())
        return UsageFailure(std::string(name) + ": " + Quoted(value) + " ist keine Zeit (" + kTimeForm + ")");
      (name == "--time" ? o.capture.limits.duration : o.capture.limits.timeout) = time;
    } else if (name == "--lines") {
      LPT_ASSIGN_OR_RETURN(o.capture.lines, ParseLines(value));
    } else if (name == "--trigger") {
      triggerText = std::string(value);  // read once the lines are known
    } else if (name == "--samplerate") {
      o.sampleRate = ParseSampleRate(value);
      if (!o.sampleRate)
        return UsageFailure("--samplerate: " + Quoted(value) +
                            " ist keine Rate (1 bis 1G Abtastwerte je Sekunde, mit k, M oder G, z. B. 730k, 1M)");
    } else if (name == "--format") {
      format = FormatNamed(value);
      if (!format) return UsageFailure("--format: " + Quoted(value) + " ist kein Format (" + Listed(FormatNames()) + ")");
    }
  }

  if (triggerText) {
    LPT_ASSIGN_OR_RETURN(o.capture.limits.trigger, ParseTrigger(*triggerText, o.capture.lines),
                         [](Failure& f) { f.detail = "--trigger: " + f.detail; });
    o.triggerText = *triggerText;
  }

  if (outputs.empty()) return UsageFailure("--capture: die Ausgabe fehlt (Dateiname oder - für die Standardausgabe)");
  if (outputs.size() > 1) return UsageFailure("--capture: zu viele Ausgaben (" + Quoted(outputs[1]) + ")");
  o.output = outputs[0];
  if (o.capture.limits.samples && o.capture.limits.duration) return UsageFailure("--samples und --time schließen einander aus");
  if (o.continuous && (o.capture.limits.samples || o.capture.limits.duration)) return UsageFailure("--continuous schließt --samples und --time aus");
  if (!o.capture.limits.trigger && std::find(seen.begin(), seen.end(), "--pretrigger") != seen.end())
    return UsageFailure("--pretrigger gilt nur mit --trigger");
  if (!o.capture.limits.trigger && o.capture.limits.timeout) return UsageFailure("--timeout gilt nur mit --trigger");
  if (!o.capture.limits.samples && !o.capture.limits.duration && !o.continuous) o.capture.limits.samples = kDefaultCaptureSamples;
  if (o.capture.limits.pretrigger > kLongestPretrigger)
    return UsageFailure("--pretrigger: höchstens " + ShortCount(kLongestPretrigger) + " Abtastwerte");
  if (o.capture.limits.samples && o.capture.limits.pretrigger >= *o.capture.limits.samples)
    return UsageFailure("--pretrigger: " + std::to_string(o.capture.limits.pretrigger) + " Abtastwerte vor dem Trigger lassen in " +
           std::to_string(*o.capture.limits.samples) + " keinen Platz für den Trigger");

  if (format) {
    o.format = format;
  } else if (o.output != "-") {
    const std::string ending = std::filesystem::path(o.output).extension().string();
    o.format = ending.empty() ? &DefaultFormat() : FormatOfEnding(ending);
    if (!o.format)
      return UsageFailure(Quoted(o.output) + ": unbekannte Endung " + Quoted(LowerCase(ending)) + " (" + AllEndings() +
             ", oder --format " + FormatChoice() + ")");
  }
  LPT_TRY(FormatTakes(*o.format, {o.capture.lines, o.capture.limits, o.continuous, o.sampleRate}));
  return o;
}
