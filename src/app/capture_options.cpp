#include "app/capture_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "capture/trigger_parser.h"
#include "core/failure_text.h"
#include "core/german_numbers.h"
#include "ports/source_selection.h"

namespace {
std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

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

// "A, B oder C".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 == items.size() ? " oder " : ", ") + items[i];
  return text;
}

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

std::optional<std::string> PortOptionProblem(std::string_view value) {
  if (value.empty()) return "--port: die Quelle fehlt";
  // Named on the command line, it is judged as the rest of it: before anything is opened.
  if (const Result<PortChoice> choice = ParsePortSetting(std::string(value).c_str()); !choice)
    return "--port: " + FailureReason(choice.WhatFailed());
  return std::nullopt;
}

std::string FormatChoice() {
  std::string choice;
  for (const std::string& name : FormatNames()) choice += (choice.empty() ? "" : "|") + name;
  return choice;
}

std::string AnyLinesFormats() {
  std::vector<std::string> titles;
  for (const OutputFormat* f : OutputFormats())
    if (f->anyLines) titles.emplace_back(f->title);
  return Listed(titles);
}

bool IsCaptureOption(std::string_view name) {
  return std::find(std::begin(kValueOptions), std::end(kValueOptions), name) != std::end(kValueOptions) ||
         std::find(std::begin(kFlagOptions), std::end(kFlagOptions), name) != std::end(kFlagOptions);
}

std::variant<LineSelection, std::string> ParseLines(std::string_view text) {
  if (text == "all") return LineSelection::All();
  std::vector<const PortLine*> lines;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    const PortLine* line = LineNamed(name);
    if (!line) {
      return "--lines: unbekannte Leitung " + Quoted(name) + " (all oder " + AllLineNames() + ")";
    }
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
      return "--lines: die Leitung " + std::string(name) + " ist zweimal genannt";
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

std::variant<CaptureOptions, std::string> ParseCaptureOptions(const std::vector<std::string_view>& args) {
  CaptureOptions o;
  std::vector<std::string> outputs;
  std::vector<std::string> seen;
  const OutputFormat* format = nullptr;
  std::optional<std::string> triggerText;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty name is none: it would be found only when the capture, perhaps hours long, is done.
    if (arg.empty()) return "--capture: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)";
    if (arg == "-" || arg[0] != '-') {
      outputs.emplace_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const bool takesValue = std::find(std::begin(kValueOptions), std::end(kValueOptions), name) != std::end(kValueOptions);
    const bool isFlag = std::find(std::begin(kFlagOptions), std::end(kFlagOptions), name) != std::end(kFlagOptions);
    // A job named again: the job it is, not an unknown option.
    if (name == "--capture") return std::string("--capture ist zweimal angegeben");
    if (name == "--vcd" || name == "--help" || name == "--version")
      return std::string(name) + " ist ein Auftrag für sich, keine Option von --capture (lptanalyzer " + std::string(name) + " …)";
    if (!takesValue && !isFlag) return "unbekannte Option " + Quoted(arg);
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      return std::string(name) + " ist zweimal angegeben";
    seen.emplace_back(name);
    if (isFlag) {
      if (equals != std::string_view::npos) return std::string(name) + " erwartet keinen Wert";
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
      return std::string(name) + ": " + what + " fehlt";
    }
    if (name == "--port") {
      if (auto problem = PortOptionProblem(value)) return *problem;
      o.port = std::string(value);
    } else if (name == "--samples" || name == "--pretrigger") {
      const auto count = ParseSampleCount(value, name == "--pretrigger");
      if (!count)
        return std::string(name) + ": " + Quoted(value) + " ist keine Anzahl (" +
               (name == "--samples" ? "ab 1, " : "") + kCountForm + ")";
      if (name == "--samples") o.samples = count;
      else o.pretrigger = *count;
    } else if (name == "--time" || name == "--timeout") {
      const auto time = ParseDuration(value);
      if ((time && *time > kLongestCaptureTime) || IsTooLongDuration(value))
        return std::string(name) + ": " + Quoted(value) + " ist zu lang (höchstens 100 Tage: 144000min)";
      if (!time || *time <= Duration())
        return std::string(name) + ": " + Quoted(value) + " ist keine Zeit (" + kTimeForm + ")";
      (name == "--time" ? o.time : o.timeout) = time;
    } else if (name == "--lines") {
      auto lines = ParseLines(value);
      if (auto* error = std::get_if<std::string>(&lines)) return std::move(*error);
      o.lines = std::get<LineSelection>(lines);
    } else if (name == "--trigger") {
      triggerText = std::string(value);  // read once the lines are known
    } else if (name == "--samplerate") {
      o.sampleRate = ParseSampleRate(value);
      if (!o.sampleRate)
        return "--samplerate: " + Quoted(value) + " ist keine Rate (1 bis 1G Abtastwerte je Sekunde, mit k, M oder G, "
               "z. B. 730k, 1M)";
    } else if (name == "--format") {
      format = FormatNamed(value);
      if (!format) return "--format: " + Quoted(value) + " ist kein Format (" + Listed(FormatNames()) + ")";
    }
  }

  if (triggerText) {
    auto trigger = ParseTrigger(*triggerText, o.lines);
    if (auto* error = std::get_if<std::string>(&trigger)) return "--trigger: " + *error;
    o.trigger = std::get<TriggerCondition>(trigger);
    o.triggerText = *triggerText;
  }

  if (outputs.empty()) return "--capture: die Ausgabe fehlt (Dateiname oder - für die Standardausgabe)";
  if (outputs.size() > 1) return "--capture: zu viele Ausgaben (" + Quoted(outputs[1]) + ")";
  o.output = outputs[0];
  if (o.samples && o.time) return "--samples und --time schließen einander aus";
  if (o.continuous && (o.samples || o.time)) return "--continuous schließt --samples und --time aus";
  if (!o.trigger && std::find(seen.begin(), seen.end(), "--pretrigger") != seen.end())
    return "--pretrigger gilt nur mit --trigger";
  if (!o.trigger && o.timeout) return "--timeout gilt nur mit --trigger";
  if (!o.samples && !o.time && !o.continuous) o.samples = kDefaultCaptureSamples;
  if (o.pretrigger > kLongestPretrigger) return "--pretrigger: höchstens 16M Abtastwerte";
  if (o.samples && o.pretrigger >= *o.samples)
    return "--pretrigger: " + std::to_string(o.pretrigger) + " Abtastwerte vor dem Trigger lassen in " +
           std::to_string(*o.samples) + " keinen Platz für den Trigger";

  if (format) {
    o.format = format;
  } else if (o.output != "-") {
    const std::string ending = std::filesystem::path(o.output).extension().string();
    o.format = ending.empty() ? &DefaultFormat() : FormatOfEnding(ending);
    if (!o.format)
      return Quoted(o.output) + ": unbekannte Endung " + Quoted(LowerCase(ending)) + " (" + AllEndings() +
             ", oder --format " + FormatChoice() + ")";
  }
  const OutputFormat& f = *o.format;
  const std::string named = std::string(f.oneOf) + " (" + std::string(f.endings.front()) + ")";
  if (!f.anyLines && !o.lines.IsScreen())
    return named + " hält die vier Statusleitungen des Bildschirms: mit --lines nur als " + AnyLinesFormats();
  if (o.sampleRate && !f.uniform) {
    std::vector<std::string> uniform;
    for (const OutputFormat* other : OutputFormats())
      if (other->uniform) uniform.push_back(std::string(other->oneOf) + " (" + std::string(other->endings.front()) + ")");
    return "--samplerate gilt nur für " + Listed(uniform) + ", nicht für " + named;
  }
  if (f.exactSamples && (o.time || o.continuous || *o.samples != *f.exactSamples)) {
    return named + " hält genau " + GermanSamples(*f.exactSamples) + ": --samples " + std::to_string(*f.exactSamples) +
           " oder keine Angabe, kein --time, kein --continuous";
  }
  return o;
}
