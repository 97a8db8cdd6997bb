/*
 * Turns the arguments after --capture into one checked CaptureOptions, or into a usage failure
 * with a German message. ParseCaptureOptions goes through the arguments once, and TakeOption and
 * its helpers collect the values in a shared Given. What depends on several arguments waits until
 * that loop ends: first the trigger, read against the chosen lines, then CheckTogether for the
 * output and the limits, then ChooseFormat, which needs the output name that CheckTogether stored.
 * The first failure ends the parse. The public parsers for rates, counts, lines, ports and format
 * choices hold no state and can be called on their own.
 */
#include "app/capture_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "capture/format_rules.h"
#include "capture/trigger_parser.h"
#include "capture/vcd_timescale.h"
#include "core/failure_text.h"
#include "core/german_text.h"
#include "ports/source_selection.h"

namespace {
std::string LowerCase(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, and the bytes of a UTF-8 umlaut are negative where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

constexpr const char* kCountForm = "ganze Zahl, mit k = 1.000 oder M = 1.000.000, z. B. 100M";
constexpr const char* kTimeForm = "Zahl mit Einheit ms, s oder min, z. B. 500ms, 2s, 1.5min";

// The options that take a value.
constexpr std::string_view kValueOptions[] = {"--port",       "--lines",   "--samples", "--time",
                                              "--trigger",    "--pretrigger", "--timeout", "--format",
                                              "--samplerate", "--timescale"};

std::string AllLineNames() {
  std::string names;
  for (const PortLine& line : kPortLines) names += (names.empty() ? "" : ", ") + std::string(line.name);
  return names;
}
// TakeOption sets `continuous` for the first name and `quiet` for whatever else it finds here, so
// a further flag needs its own case there.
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
  // Zero is excluded because 0 % 1000000 is 0 and would give "0M". 16000000 gives "16M", 64000
  // gives "64k", and 1500, which neither unit divides, stays "1500".
  if (n != 0 && n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n != 0 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

// "100 Tage: 144000min": the longest --time and --timeout, in days and as the options write it.
std::string LongestTimeText() {
  constexpr int64_t kMinute = Duration::Seconds(60).Picoseconds();
  // 100 days are 8.64e18 ps and a minute is 6e13 ps, which gives 144000; divided by 1440 that is
  // 100 days again. A limit of 107 days would no longer fit a signed 64-bit count of picoseconds.
  const int64_t minutes = kLongestCaptureTime.Picoseconds() / kMinute;
  return std::to_string(minutes / (24 * 60)) + " Tage: " + std::to_string(minutes) + "min";
}
}  // namespace

std::optional<uint64_t> ParseSampleRate(std::string_view text) {
  if (text.ends_with("Hz")) text.remove_suffix(2);
  uint64_t factor = 1;
  // At most one unit letter is taken, once "Hz" is gone: "500kHz" becomes "500k", then "500" with
  // factor 1000, so 500000. "Hz" or "k" alone leaves nothing and is refused below.
  if (text.ends_with('k')) factor = 1000, text.remove_suffix(1);
  else if (text.ends_with('M')) factor = 1000000, text.remove_suffix(1);
  else if (text.ends_with('G')) factor = 1000000000, text.remove_suffix(1);
  // Ten digits at most keep the product in range before it is compared: 9999999999 times
  // 1000000000 is just under 1e19, and uint64_t holds about 1.8e19. A decimal point is no digit,
  // so "1.5M" is refused.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  value *= factor;
  if (value == 0 || value > 1000000000) return std::nullopt;
  return value;
}

// Any name but --samplerate is taken as --timescale, so the caller must pass one of the two. A
// wrong rate leaves `choices.sampleRate` empty; a wrong unit leaves `choices` as it was.
Result<void> ParseFormatChoice(std::string_view name, std::string_view value, FormatChoices& choices) {
  if (name == "--samplerate") {
    choices.sampleRate = ParseSampleRate(value);
    if (!choices.sampleRate)
      return UsageFailure("--samplerate: " + Quoted(value) +
                          " ist keine Rate (1 bis 1G Abtastwerte je Sekunde, mit k, M oder G, z. B. 730k, 1M)");
    return {};
  }
  const std::optional<VcdTimescale> unit = ParseTimescale(value);
  if (!unit)
    return UsageFailure("--timescale: " + Quoted(value) + " ist keine Einheit (1, 10 oder 100 ps, ns, us oder ms, oder 1s)");
  choices.timeUnitPs = unit->unitPs;
  return {};
}

// The value is copied into a std::string because ParsePortSetting takes a C string and a
// string_view need not end with a zero byte.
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
  // Each round takes the name before the first comma; without a comma, substr takes the whole rest
  // and the round is the last. "d0,d1" gives "d0", then "d1". A trailing comma leaves an empty
  // name, which is looked up like the others.
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    const PortLine* line = LineNamed(name);
    if (!line) {
      return UsageFailure("--lines: unbekannte Leitung " + Quoted(name) + " (all oder " + AllLineNames() + ")");
    }
    // Compares the table entries by address, not the spellings, so two names that lead to the same
    // entry count as one line named twice.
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
  // Eighteen digits fit uint64_t, so the loop below cannot wrap.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  // Dividing the bound instead of multiplying the value keeps the test itself from overflowing,
  // and the count stays within half of uint64_t's range. With M the largest number let through is
  // 9223372036854.
  if (value > std::numeric_limits<uint64_t>::max() / factor / 2) return std::nullopt;
  value *= factor;
  if (value == 0 && !zeroAllowed) return std::nullopt;
  return value;
}

namespace {
// What the arguments gave before they are checked together.
struct Given {
  CaptureOptions o;
  std::vector<std::string> outputs;
  std::vector<std::string> seen;  // the options, each once
  // Null means that --format was not given, and ChooseFormat goes by the output's name.
  const OutputFormat* format = nullptr;
  // Optional, so that "--trigger=" with an empty value still reaches ParseTrigger, unlike no
  // --trigger at all.
  std::optional<std::string> triggerText;
};

// --samples and --pretrigger have no case of their own and fall to "die Zahl".
Failure MissingValue(std::string_view name) {
  const char* what = name == "--time" || name == "--timeout" ? "die Zeit"
                     : name == "--trigger"                   ? "die Bedingung"
                     : name == "--port"                      ? "die Quelle"
                     : name == "--lines"                     ? "die Liste der Leitungen"
                     : name == "--format"                    ? "das Format"
                     : name == "--samplerate"                ? "die Rate"
                     : name == "--timescale"                 ? "die Einheit"
                                                             : "die Zahl";
  return UsageFailure(std::string(name) + ": " + what + " fehlt");
}

Result<void> TakeCount(std::string_view name, std::string_view value, CaptureLimits& limits) {
  // Zero is allowed for --pretrigger alone, which is why the message says "ab 1" only for
  // --samples.
  const auto count = ParseSampleCount(value, name == "--pretrigger");
  if (!count)
    return UsageFailure(std::string(name) + ": " + Quoted(value) + " ist keine Anzahl (" +
                        (name == "--samples" ? "ab 1, " : "") + kCountForm + ")");
  if (name == "--samples") limits.samples = count;
  else limits.pretrigger = *count;
  return {};
}

Result<void> TakeTime(std::string_view name, std::string_view value, CaptureLimits& limits) {
  const auto time = ParseDuration(value);
  // Tested before the missing value below, so that a text IsTooLongDuration recognises is reported
  // as too long even when ParseDuration gave nothing for it.
  if ((time && *time > kLongestCaptureTime) || IsTooLongDuration(value))
    return UsageFailure(std::string(name) + ": " + Quoted(value) + " ist zu lang (höchstens " + LongestTimeText() + ")");
  if (!time || *time <= Duration())
    return UsageFailure(std::string(name) + ": " + Quoted(value) + " ist keine Zeit (" + kTimeForm + ")");
  (name == "--time" ? limits.duration : limits.timeout) = time;
  return {};
}

// The value of an option that takes one.
Result<void> TakeValue(std::string_view name, std::string_view value, Given& g) {
  CaptureOptions& o = g.o;
  if (name == "--port") {
    LPT_TRY(CheckPortOption(value));
    o.port = std::string(value);
  } else if (name == "--samples" || name == "--pretrigger") {
    LPT_TRY(TakeCount(name, value, o.capture.limits));
  } else if (name == "--time" || name == "--timeout") {
    LPT_TRY(TakeTime(name, value, o.capture.limits));
  } else if (name == "--lines") {
    LPT_ASSIGN_OR_RETURN(o.capture.lines, ParseLines(value));
  } else if (name == "--trigger") {
    g.triggerText = std::string(value);  // read once the lines are known
  } else if (name == "--samplerate" || name == "--timescale") {
    LPT_TRY(ParseFormatChoice(name, value, o.choices));
  } else if (name == "--format") {
    g.format = FormatNamed(value);
    if (!g.format) return UsageFailure("--format: " + Quoted(value) + " ist kein Format (" + Listed(FormatNames()) + ")");
  }
  // A name in kValueOptions without a branch above would end here with its value dropped and no
  // failure, so a new option needs both.
  return {};
}

// Argument i, an option: taken with its value (after "=" or the next argument, which i then
// passes).
Result<void> TakeOption(const std::vector<std::string_view>& args, size_t& i, Given& g) {
  const std::string_view arg = args[i];
  // Only the first "=" separates name and value: "--trigger=busy_raw=r" gives "--trigger" and
  // "busy_raw=r".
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
  // Compared by name alone, so "--time 2s --time=3s" is refused too, whichever form each one has.
  if (std::find(g.seen.begin(), g.seen.end(), name) != g.seen.end())
    return UsageFailure(std::string(name) + " ist zweimal angegeben");
  g.seen.emplace_back(name);
  if (isFlag) {
    if (equals != std::string_view::npos) return UsageFailure(std::string(name) + " erwartet keinen Wert");
    (name == "--continuous" ? g.o.continuous : g.o.quiet) = true;
    return {};
  }
  // "--port=" passes an empty value on to be judged, while "--port" as the last argument is
  // reported as missing its value.
  if (equals != std::string_view::npos) return TakeValue(name, arg.substr(equals + 1), g);
  if (i + 1 == args.size()) return MissingValue(name);
  // The next argument is the value whatever it begins with, so "--time --quiet" tries "--quiet" as
  // a time. Moving `i` keeps the caller's loop from reading it again.
  return TakeValue(name, args[++i], g);
}

// The output, the length and the trigger's companions, as they go together.
Result<void> CheckTogether(Given& g) {
  // The trigger must be parsed by now, because an unset `limits.trigger` is read here as no
  // --trigger.
  CaptureOptions& o = g.o;
  CaptureLimits& limits = o.capture.limits;
  if (g.outputs.empty()) return UsageFailure("--capture: die Ausgabe fehlt (Dateiname oder - für die Standardausgabe)");
  if (g.outputs.size() > 1) return UsageFailure("--capture: zu viele Ausgaben (" + Quoted(g.outputs[1]) + ")");
  o.output = g.outputs[0];
  if (limits.samples && limits.duration) return UsageFailure("--samples und --time schließen einander aus");
  if (o.continuous && (limits.samples || limits.duration))
    return UsageFailure("--continuous schließt --samples und --time aus");
  // `limits.pretrigger` is a plain number and cannot tell "--pretrigger 0" from no option, so the
  // list of options seen decides.
  if (!limits.trigger && std::find(g.seen.begin(), g.seen.end(), "--pretrigger") != g.seen.end())
    return UsageFailure("--pretrigger gilt nur mit --trigger");
  if (!limits.trigger && limits.timeout) return UsageFailure("--timeout gilt nur mit --trigger");
  // Set before the pretrigger checks, so that they hold against the default length as well.
  if (!limits.samples && !limits.duration && !o.continuous) limits.samples = kDefaultCaptureSamples;
  if (limits.pretrigger > kLongestPretrigger)
    return UsageFailure("--pretrigger: höchstens " + ShortCount(kLongestPretrigger) + " Abtastwerte");
  // The trigger's own sample needs a place: with --samples 1000, --pretrigger 999 passes and 1000
  // is refused. With --time or --continuous there is no count, and only kLongestPretrigger
  // applies.
  if (limits.samples && limits.pretrigger >= *limits.samples)
    return UsageFailure("--pretrigger: " + std::to_string(limits.pretrigger) + " Abtastwerte vor dem Trigger lassen in " +
                        std::to_string(*limits.samples) + " keinen Platz für den Trigger");
  return {};
}

// The format: --format's, else the output's ending's, else the first; and whether it takes the
// capture asked for.
Result<void> ChooseFormat(Given& g) {
  CaptureOptions& o = g.o;
  // For "-" without --format neither branch applies, and `o.format` keeps its initial
  // &DefaultFormat().
  if (g.format) {
    o.format = g.format;
  } else if (o.output != "-") {
    // extension() starts at the last dot, so "a.b.vcd" gives ".vcd". A file called just ".vcd" has
    // no extension by its rules and takes the default format.
    const std::string ending = std::filesystem::path(o.output).extension().string();
    o.format = ending.empty() ? &DefaultFormat() : FormatOfEnding(ending);
    if (!o.format)
      return UsageFailure(Quoted(o.output) + ": unbekannte Endung " + Quoted(LowerCase(ending)) + " (" + AllEndings() +
                          ", oder --format " + FormatChoice() + ")");
  }
  return FormatTakes(*o.format, {o.capture.lines, o.capture.limits, o.continuous, o.choices});
}
}  // namespace

Result<CaptureOptions> ParseCaptureOptions(const std::vector<std::string_view>& args) {
  Given g;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty name is none: it would be found only when the capture, perhaps hours long, is done.
    if (arg.empty()) return UsageFailure("--capture: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)");
    // "-" alone is the standard output, not an option. Outputs are only collected here; their
    // number is checked after the loop, so a wrong option is reported first.
    if (arg == "-" || arg[0] != '-') g.outputs.emplace_back(arg);
    else LPT_TRY(TakeOption(args, i, g));
  }
  // Read after the loop because --lines may follow --trigger: both orders give the same result.
  if (g.triggerText) {
    LPT_ASSIGN_OR_RETURN(g.o.capture.limits.trigger, ParseTrigger(*g.triggerText, g.o.capture.lines),
                         [](Failure& f) { f.detail = "--trigger: " + f.detail; });
    g.o.triggerText = *g.triggerText;
  }
  LPT_TRY(CheckTogether(g));
  LPT_TRY(ChooseFormat(g));
  return g.o;
}
