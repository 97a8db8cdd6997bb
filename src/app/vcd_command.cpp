#include "app/vcd_command.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "app/capture_options.h"
#include "app/command_output.h"
#include "app/exit_status.h"
#include "capture/format_rules.h"
#include "capture/output_format.h"
#include "capture/recording_format.h"
#include "core/capture_layout.h"
#include "core/failure_text.h"
#include "core/german_numbers.h"
#include "core/german_text.h"
#include "core/stop_request.h"
#include "files/output_target.h"
#include "files/regular_input.h"

namespace {

struct VcdOptions {
  std::string recording;
  std::string output;  // as given; empty: the recording's name with the dump's ending
  Duration period = kDefaultPeriod;
  FormatChoices choices;  // --timescale, --samplerate
};

// The value of --period TIME (a decimal with a unit: 1.37us, 1370ns) or --period-us N (whole
// microseconds).
Result<Duration> ParsePeriod(std::string_view value, bool micro) {
  if (micro) {
    const bool digitsOnly = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
    const auto parsed = digitsOnly ? ParseDuration(value, Duration::Microseconds(1)) : std::nullopt;
    if (!parsed || *parsed < Duration::Microseconds(1) || *parsed > kLongestPeriod)
      return UsageFailure("--period-us: " + Quoted(value) + " ist keine ganze Zahl von 1 bis 1.000.000");
    return *parsed;
  }
  const auto parsed = ParseDuration(value);
  if (!parsed || *parsed < kShortestPeriod || *parsed > kLongestPeriod)
    return UsageFailure("--period: " + Quoted(value) +
                        " ist keine Zeit von 1ns bis 1s (Zahl mit Einheit ns, us oder ms, z. B. 1.37us)");
  return *parsed;
}

// A name that is no option: the recording's, then the output's.
Result<void> TakeName(std::string_view arg, VcdOptions& o, int& names) {
  if (arg.empty())
    return UsageFailure(names == 0 ? "--vcd: der Name der Aufzeichnung ist leer"
                                   : "--vcd: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)");
  if (names == 2) return UsageFailure("--vcd: zu viele Dateinamen (" + Quoted(arg) + ")");
  (names++ == 0 ? o.recording : o.output) = std::string(arg);
  return {};
}

// The value of option `name` at argument i: after "=", or the next argument (which i then passes).
Result<std::string_view> OptionValue(const std::vector<std::string_view>& args, size_t& i, std::string_view name,
                                     const char* missing) {
  const std::string_view arg = args[i];
  if (arg != name) return arg.substr(std::min(arg.size(), name.size() + 1));
  if (i + 1 == args.size()) return UsageFailure(std::string(name) + ": " + missing + " fehlt");
  return args[++i];
}

// --timescale or --samplerate: the output's own settings, as --capture takes them.
Result<void> TakeChoice(const std::vector<std::string_view>& args, size_t& i, std::string_view name,
                        std::vector<std::string_view>& given, VcdOptions& o) {
  if (std::find(given.begin(), given.end(), name) != given.end())
    return UsageFailure(std::string(name) + " ist zweimal angegeben");
  given.push_back(name);
  LPT_ASSIGN_OR_RETURN(const std::string_view value,
                       OptionValue(args, i, name, name == "--timescale" ? "die Einheit" : "die Rate"));
  return ParseFormatChoice(name, value, o.choices);
}

// --period TIME or --period-us N, only one of them and once.
Result<void> TakePeriod(const std::vector<std::string_view>& args, size_t& i, bool micro, std::string_view& given,
                        VcdOptions& o) {
  const std::string_view option = micro ? "--period-us" : "--period";
  if (given == option) return UsageFailure(std::string(option) + " ist zweimal angegeben");
  if (!given.empty()) return UsageFailure("--period und --period-us schließen einander aus");
  given = option;
  LPT_ASSIGN_OR_RETURN(const std::string_view value, OptionValue(args, i, option, micro ? "die Zahl" : "die Zeit"));
  LPT_ASSIGN_OR_RETURN(o.period, ParsePeriod(value, micro));
  return {};
}

Result<VcdOptions> ParseVcdOptions(const std::vector<std::string_view>& args) {
  VcdOptions o;
  int names = 0;
  std::string_view periodGiven;  // the option that gave it, as --capture refuses a second one
  std::vector<std::string_view> choicesGiven;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::string_view name = arg.substr(0, arg.find('='));
    if (name == "--timescale" || name == "--samplerate") {
      LPT_TRY(TakeChoice(args, i, name, choicesGiven, o));
    } else if (name == "--period" || name == "--period-us") {
      LPT_TRY(TakePeriod(args, i, name == "--period-us", periodGiven, o));
    } else if (arg == "--vcd") {
      // A job named again: the job it is, not an unknown option.
      return UsageFailure("--vcd ist zweimal angegeben");
    } else if (arg == "--capture" || arg == "--help" || arg == "--version") {
      return UsageFailure(std::string(arg) + " ist ein Auftrag für sich, keine Option von --vcd (lptanalyzer " +
                          std::string(arg) + " …)");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageFailure("unbekannte Option " + Quoted(arg));
    } else {
      LPT_TRY(TakeName(arg, o, names));
    }
  }
  if (names == 0) return UsageFailure("--vcd: der Name der Aufzeichnung fehlt");
  if (names == 1)
    o.output = std::filesystem::path(o.recording).replace_extension(DefaultFormat().endings.front()).string();
  return o;
}

// An output named with a format's ending is written in that format (a sigrok session for .sr);
// any other name, and the standard output, get the dump.
const OutputFormat& OutputFormatOf(const VcdOptions& o) {
  const OutputFormat* named =
      o.output != "-" ? FormatOfEnding(std::filesystem::path(o.output).extension().string()) : nullptr;
  return named ? *named : DefaultFormat();
}

// "2 µs", "1,37 µs": the period as a German reader writes it.
std::string PeriodText(Duration period) {
  std::string text = DurationText(period);
  for (char& c : text)
    if (c == '.') c = ',';
  if (text.ends_with(" us")) text.replace(text.size() - 2, 2, "µs");
  return text;
}

int NoRecording(std::ostream& err, const std::string& path) {
  err << "lptanalyzer: " << path << ": ist keine Aufzeichnung (Kennbyte 0xFD, Kopf und Länge passen nicht)\n";
  return kExitFileError;
}

// The dump written to its output in one piece, or abandoned.
Result<void> WriteDump(const std::string& output, const FileIdentity& input, const std::string& text) {
  LPT_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::Open(output, input));
  Result<void> written = target.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (written.ok()) written = target.Commit();
  if (!written.ok()) target.Abandon();
  return written;
}
}  // namespace

int RunVcdCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err) {
  const Result<VcdOptions> o = ParseVcdOptions(args);
  if (!o) return TellFailure(err, o.WhatFailed());
  // A recording's whole capture, by the output format's rules (a session takes no time unit).
  CaptureLimits whole;
  whole.samples = kSampleCount;
  const LineSelection screen = LineSelection::Screen();
  if (const Result<void> takes = FormatTakes(OutputFormatOf(*o), {screen, whole, false, o->choices}); !takes.ok())
    return TellFailure(err, takes.WhatFailed());
  std::vector<uint8_t> file;
  FileIdentity input;
  if (const Result<void> read = ReadRegularFilePrefix(o->recording, kRecordingFileBytes, file, input); !read.ok())
    return TellFailure(err, read.WhatFailed());
  // The image as after start-up: whatever a short recording does not reach stays zero.
  std::vector<uint8_t> image(kCaptureImageBytes, 0);
  if (DecodeRecording(file, image.data()) != 0) return NoRecording(err, o->recording);
  // Converted as LOAD reads it, but not without a word: what it lacks are no samples taken.
  if (const auto shortfall = RecordingShortfall(file)) err << "lptanalyzer: " << o->recording << ": " << *shortfall << "\n";

  const Capture capture = CaptureOfImage(image.data(), o->period);
  const std::string text = WriteCapture(OutputFormatOf(*o), capture, LocalWallTime(std::time(nullptr)), o->choices);
  if (const Result<void> written = WriteDump(o->output, input, text); !written.ok())
    return TellFailure(err, written.WhatFailed());
  (o->output == "-" ? err : out) << WrittenText(o->output) << ": " << GermanCount(kSampleCount) << " Abtastwerte, "
                                 << PeriodText(o->period) << " je Abtastwert\n";
  // A stop signal came while it was written: the dump is complete (it takes a moment), and the
  // status says that the job was asked to end, as a capture's does.
  return FirstStopSignal() != 0 ? InterruptedStatus() : 0;
}
