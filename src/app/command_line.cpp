#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/capture_command.h"
#include "app/capture_options.h"
#include "app/command_output.h"
#include "core/capture_layout.h"
#include "core/port_lines.h"
#include "core/duration.h"
#include "core/failure_text.h"
#include "core/german_numbers.h"
#include "core/version.h"
#include "files/output_target.h"
#include "files/regular_input.h"
#include "capture/recording_format.h"
#include "capture/output_format.h"

namespace {

constexpr const char* kHelpText =
    "lptanalyzer – Vierkanal-Logikanalysator an den Statusleitungen des Druckerports\n"
    "\n"
    "Aufruf:\n"
    "  lptanalyzer [--port QUELLE]\n"
    "      startet den Analysator im Fenster, am Eingang von --port oder sonst\n"
    "      LPTANALYZER_PORT (Werte wie bei --capture).\n"
    "  lptanalyzer --capture AUSGABE [OPTIONEN]\n"
    "      nimmt ohne Fenster am Eingang von LPTANALYZER_PORT auf und schreibt die\n"
    "      Abtastwerte, während sie kommen. AUSGABE: ein Dateiname, dessen Endung\n"
    "      das Format wählt, oder - für die Standardausgabe (@DEFAULT@), etwa für einen\n"
    "      Protokolldekoder:\n"
    "@FORMATS@"
    "      Eine Datei entsteht unter einem vorläufigen Namen und ersetzt eine alte\n"
    "      erst, wenn sie vollständig ist; FIFOs und Geräte (/dev/null) werden an\n"
    "      Ort und Stelle beschrieben.\n"
    "    --port QUELLE       statt LPTANALYZER_PORT: sim, sim:1.37us (Takt bis 1s),\n"
    "                        sim:0 (ohne Takt), /dev/parportN, io:0xADRESSE\n"
    "                        (nur als root): ADRESSE ist die Basis des Ports,\n"
    "                        0x378, 0x278, 0x3BC oder die einer Karte (ein\n"
    "                        Vielfaches von 4); gelesen wird das Statusregister\n"
    "                        bei Basis + 1. Auch dessen Adresse (0x379) geht.\n"
    "    --lines LEITUNGEN   welche Leitungen des Ports: Vorgabe die vier des\n"
    "                        Bildschirms (@LINE1@, @LINE2@, @LINE3@, @LINE4@: die\n"
    "                        Statusbits @BITS@, wie gelesen); all für alle @ALL@ oder\n"
    "                        Namen mit Kommas dazwischen. Gewählte Leitungen stehen\n"
    "                        mit dem Pegel am Stift in der Datei (nur @ANYLINES@):\n"
    "@LINES@"
    "    --samples N         N Abtastwerte (k = 1.000, M = 1.000.000, z. B. 100M);\n"
    "                        Vorgabe 64.896\n"
    "    --time ZEIT         so lange aufnehmen: 500ms, 2s, 1.5min (bis 100 Tage)\n"
    "    --continuous        bis Strg-C, Strg-\\, SIGTERM oder SIGHUP\n"
    "    --trigger BED[,BED…] warten, bis alle Bedingungen an einem Abtastwert\n"
    "                        gelten. BED: LEITUNG=WERT; LEITUNG @LINE1@, @LINE2@,\n"
    "                        @LINE3@, @LINE4@ oder Bit @BITS@, mit --lines eine der\n"
    "                        gewählten (am Stift); WERT r (steigend),\n"
    "                        f (fallend), e (jede Flanke), 0, 1. Flanken gelten\n"
    "                        gegen den Abtastwert davor.\n"
    "    --pretrigger N      N Abtastwerte von vor dem Trigger behalten (k, M); der\n"
    "                        Trigger ist dann Abtastwert N der Ausgabe\n"
    "    --timeout ZEIT      höchstens so lange auf den Trigger warten; sonst\n"
    "                        Status 3 und keine Datei\n"
    "@FORMATOPTION@das Format unabhängig von der Endung\n"
    "    --samplerate RATE   Abtastwerte je Sekunde einer sigrok-Sitzung (k, M, G,\n"
    "                        z. B. 730k); Vorgabe die gemessene Rate der ersten\n"
    "                        65.536 Lesevorgänge, auf drei Stellen gerundet\n"
    "    --quiet             keine Fortschrittszeile, keine Schlussmeldung, keine\n"
    "                        Zeile zur Echtzeit-Priorität\n"
    "      --samples zählt alle Abtastwerte der Ausgabe, die vor dem Trigger\n"
    "      eingeschlossen; --time zählt ab dem Trigger. Strg-C beendet die Aufnahme\n"
    "      vorzeitig mit einer vollständigen Datei (Status 130, mit --continuous 0;\n"
    "      Strg-\\ 131, SIGTERM 143, SIGHUP 129). Andere Signale, die ein Programm\n"
    "      beenden (SIGUSR1, SIGALRM, …), beenden es sofort, ohne Datei.\n"
    "      Beispiele:\n"
    "        lptanalyzer --capture burst.vcd --trigger busy_raw=r --pretrigger 1000\n"
    "        lptanalyzer --capture - --time 2s | sigrok-cli -I vcd -i - \\\n"
    "            -P uart:rx=select:baudrate=9600 -A uart=rx-data\n"
    "        lptanalyzer --capture druck.vcd --lines all --time 1s\n"
    "  lptanalyzer --vcd AUFZEICHNUNG [AUSGABE] [--period ZEIT | --period-us N]\n"
    "      schreibt eine Aufzeichnung (.log) als VCD-Datei für Signalbetrachter und\n"
    "      Protokolldekoder. AUSGABE: Vorgabe ist der Name der Aufzeichnung mit .vcd;\n"
    "      eine AUSGABE mit der Endung eines anderen Formats (.sr, .csv) erhält dieses;\n"
    "      - ist die Standardausgabe. Die Aufzeichnung selbst wird nie überschrieben.\n"
    "      ZEIT je Abtastwert: Zahl mit Einheit (1.37us, 1370ns, 2us), 1ns bis 1s;\n"
    "      N: ganze Mikrosekunden, 1 bis 1.000.000. Vorgabe 2us.\n"
    "  lptanalyzer --help\n"
    "      zeigt diese Hilfe.\n"
    "  lptanalyzer --version\n"
    "      zeigt die Version.\n"
    "\n"
    "Status: 0 fertig, 1 Datei- oder Portfehler, 2 falscher Aufruf, 3 kein Trigger\n"
    "innerhalb von --timeout, 130 durch Strg-C vorzeitig beendet (128 + Nummer des\n"
    "Signals: 131 Strg-\\ (SIGQUIT), 143 SIGTERM, 129 SIGHUP).\n"
    "\n"
    "Im Programm schreibt F12 die aktuelle Aufnahme als lpt-JJJJMMTT-HHMMSS.vcd\n"
    "und die Druck-Taste den Bildschirm als lpt-JJJJMMTT-HHMMSS.png.\n";

std::string VersionText() {
  return "lptanalyzer " + std::string(ProgramVersion()) +
         " – Logikanalysator für die Statusleitungen des Druckerports\n";
}

constexpr const char* kHelpHint = "Hilfe: lptanalyzer --help\n";

// A period of --period or --period-us: more than nothing and at most a second.
bool ValidPeriod(const std::optional<Duration>& period) {
  return period && *period >= kShortestPeriod && *period <= kLongestPeriod;
}

WallTime Now() { return LocalWallTime(std::time(nullptr)); }

int UsageError(std::ostream& err, const std::string& text) {
  err << "lptanalyzer: " << text << "\n" << kHelpHint;
  return kExitUsageError;
}

int FileError(std::ostream& err, const std::string& path, const std::string& text) {
  err << "lptanalyzer: " << path << ": " << text << "\n";
  return kExitFileError;
}

const char* RegisterName(PortRegister r) {
  switch (r) {
    case PortRegister::Data: return "Datenregister";
    case PortRegister::Status: return "Statusregister";
    case PortRegister::Control: return "Steuerregister";
  }
  return "";
}

// The lines of the port, one a row, from their table.
std::string LinesHelp() {
  std::string rows;
  for (const PortLine& line : kPortLines) {
    char row[128];
    std::snprintf(row, sizeof row, "                          %-10s Stift %2d, %s Bit %d%s\n", std::string(line.name).c_str(),
                  line.pin, RegisterName(line.reg), line.bit, line.inverted ? " (invertiert)" : "");
    rows += row;
  }
  return rows;
}

// `text` in lines of at most kHelpWidth columns, the first after `first` (padded to `indent`
// columns), the others after `indent` blanks.
constexpr size_t kHelpWidth = 78;
std::string Wrapped(std::string first, size_t indent, std::string_view text) {
  const auto columns = [](std::string_view s) {
    size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // UTF-8: lead bytes
    return n;
  };
  std::string out, line = std::move(first);
  if (columns(line) >= indent) line += ' ';
  while (columns(line) < indent) line += ' ';
  size_t used = columns(line), lineStart = used;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (used > lineStart && used + 1 + columns(word) > kHelpWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
      used = lineStart = indent;
    }
    if (used > lineStart) {
      line += ' ';
      ++used;
    }
    line += word;
    used += columns(word);
  }
  return out + line + "\n";
}

// The formats of --capture, one a row: their endings and what they are.
std::string FormatsHelp() {
  std::string rows;
  for (const OutputFormat* format : OutputFormats()) {
    std::string endings;
    for (const std::string_view e : format->endings) endings += (endings.empty() ? "" : ", ") + std::string(e);
    if (format == &DefaultFormat()) endings += " (oder keine)";
    rows += Wrapped("        " + endings, 27, format->help);
  }
  return rows;
}

// The help with its fields filled: @LINES@ the rows of all the port's lines, @LINE1@ to @LINE4@ the
// screen's by their names, @BITS@ their status bits ("4 bis 7"), @ALL@ how many lines there are
// (all from the table of lines); @DEFAULT@, @FORMATS@, @ANYLINES@ and @FORMATOPTION@ from the list
// of output formats.
std::string HelpText() {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"@LINES@", LinesHelp()},
      {"@BITS@", std::to_string(kFirstScreenBit) + " bis " + std::to_string(kLastScreenBit)},
      {"@ALL@", std::to_string(kPortLines.size())},
      {"@DEFAULT@", std::string(DefaultFormat().title)},
      {"@FORMATS@", FormatsHelp()},
      {"@ANYLINES@", AnyLinesFormats()}};
  for (size_t k = 0; k < kScreenChannels.size(); ++k)
    fields.emplace_back("@LINE" + std::to_string(k + 1) + "@", std::string(kScreenChannels[k]->screenName));
  std::string option = "    --format " + FormatChoice();
  option.resize(std::max<size_t>(option.size() + 1, 24), ' ');
  fields.emplace_back("@FORMATOPTION@", option);
  std::string text = kHelpText;
  for (const auto& [field, value] : fields)
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
      text.replace(at, field.size(), value);
  return text;
}

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// "2 µs", "1,37 µs": the period as a German reader writes it.
std::string PeriodText(Duration period) {
  std::string text = DurationText(period);
  for (char& c : text)
    if (c == '.') c = ',';
  if (text.ends_with(" us")) text.replace(text.size() - 2, 2, "µs");
  return text;
}

int ConvertCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> names;
  Duration period = kDefaultPeriod;
  std::string_view periodGiven;  // the option that gave it, as --capture refuses a second one
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // --period TIME (a decimal with a unit: 1.37us, 1370ns), or --period-us N in whole microseconds.
    const bool micro = arg == "--period-us" || arg.starts_with("--period-us=");
    if (micro || arg == "--period" || arg.starts_with("--period=")) {
      const std::string_view option = micro ? "--period-us" : "--period";
      if (periodGiven == option) return UsageError(err, std::string(option) + " ist zweimal angegeben");
      if (!periodGiven.empty()) return UsageError(err, "--period und --period-us schließen einander aus");
      periodGiven = option;
      std::string_view value;
      if (arg == option) {
        if (i + 1 == args.size())
          return UsageError(err, std::string(option) + (micro ? ": die Zahl fehlt" : ": die Zeit fehlt"));
        value = args[++i];
      } else {
        value = arg.substr(option.size() + 1);
      }
      if (micro) {
        const bool digitsOnly = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
        const auto parsed = digitsOnly ? ParseDuration(value, Duration::Microseconds(1)) : std::nullopt;
        if (!parsed || *parsed < Duration::Microseconds(1) || *parsed > kLongestPeriod)
          return UsageError(err, "--period-us: " + Quoted(value) + " ist keine ganze Zahl von 1 bis 1.000.000");
        period = *parsed;
      } else {
        const auto parsed = ParseDuration(value);
        if (!ValidPeriod(parsed))
          return UsageError(err, "--period: " + Quoted(value) +
                                     " ist keine Zeit von 1ns bis 1s (Zahl mit Einheit ns, us oder ms, z. B. 1.37us)");
        period = *parsed;
      }
    } else if (arg == "--vcd") {
      return UsageError(err, "--vcd ist zweimal angegeben");
    } else if (arg == "--capture" || arg == "--help" || arg == "--version") {
      return UsageError(err, std::string(arg) + " ist ein Auftrag für sich, keine Option von --vcd (lptanalyzer " +
                                 std::string(arg) + " …)");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(err, "unbekannte Option " + Quoted(arg));
    } else if (arg.empty()) {
      return UsageError(err, names.empty() ? "--vcd: der Name der Aufzeichnung ist leer"
                                           : "--vcd: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)");
    } else if (names.size() == 2) {
      return UsageError(err, "--vcd: zu viele Dateinamen (" + Quoted(arg) + ")");
    } else {
      names.emplace_back(arg);
    }
  }
  if (names.empty()) return UsageError(err, "--vcd: der Name der Aufzeichnung fehlt");

  const std::string& recording = names[0];
  // An output named with a format's ending is written in that format (a sigrok session for .sr);
  // any other name, and the standard output, get the dump.
  const OutputFormat* named = names.size() == 2 && names[1] != "-"
                                  ? FormatOfEnding(std::filesystem::path(names[1]).extension().string())
                                  : nullptr;
  const OutputFormat& format = named ? *named : DefaultFormat();
  const std::string output = names.size() == 2
                                 ? names[1]
                                 : std::filesystem::path(recording).replace_extension(format.endings.front()).string();

  std::vector<uint8_t> file;
  FileIdentity input;
  if (const FailureOrNone failure = ReadRegularFilePrefix(recording, kRecordingFileBytes, file, input))
    return TellFailure(err, *failure);
  // The image as after start-up: whatever a short recording does not reach stays zero.
  std::vector<uint8_t> image(kCaptureImageBytes, 0);
  if (DecodeRecording(file, image.data()) != 0)
    return FileError(err, recording, "ist keine Aufzeichnung (Kennbyte 0xFD, Kopf und Länge passen nicht)");
  // Converted as LOAD reads it, but not without a word: what it lacks are no samples taken.
  if (const auto shortfall = RecordingShortfall(file)) err << "lptanalyzer: " << recording << ": " << *shortfall << "\n";

  const Capture capture = CaptureOfImage(image.data(), period);
  Result<OutputTarget> target = OutputTarget::Open(output, input);
  if (!target) return TellFailure(err, target.WhatFailed());
  const std::string text = WriteCapture(format, capture, Now());
  FailureOrNone failure = target->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!failure) failure = target->Commit();
  if (failure) {
    target->Abandon();
    return TellFailure(err, *failure);
  }
  (output == "-" ? err : out) << WrittenText(output) << ": " << GermanCount(kSampleCount) << " Abtastwerte, "
                              << PeriodText(period) << " je Abtastwert\n";
  // A stop signal came while it was written: the dump is complete (it takes a moment), and the
  // status says that the job was asked to end, as a capture's does.
  return FirstStopSignal() != 0 ? InterruptedStatus() : 0;
}

bool IsJob(std::string_view name) {
  return name == "--capture" || name == "--vcd" || name == "--help" || name == "--version";
}

// The window's command line: [--port QUELLE]. Anything else is named with what it belongs to.
std::optional<std::string> ParseWindowOptions(const std::vector<std::string_view>& args, WindowOptions& window) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const size_t equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    if (name == "--port") {
      if (window.port) return std::string("--port ist zweimal angegeben");
      std::string_view value;
      if (equals != std::string_view::npos) value = arg.substr(equals + 1);
      else if (i + 1 < args.size()) value = args[++i];
      if (auto problem = PortOptionProblem(value)) return problem;
      window.port = std::string(value);
    } else if (IsJob(name)) {
      return name + " gehört an den Anfang (lptanalyzer " + name + " …)";
    } else if (IsCaptureOption(name)) {
      // An option of a job given before the job: say whose it is.
      return name + " gehört zu --capture (lptanalyzer --capture AUSGABE " + name + " …)";
    } else if (name == "--period" || name == "--period-us") {
      return name + " gehört zu --vcd (lptanalyzer --vcd AUFZEICHNUNG " + name + " …)";
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unbekannte Option " + Quoted(arg);
    } else {
      return "unerwartetes Argument " + Quoted(arg);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                  WindowOptions* window) {
  return RunCommandLineOn(argc, argv, out, err, false, window);
}

std::optional<int> RunCommandLineOn(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                    bool progressOnTerminal, WindowOptions* window) {
  if (argc <= 1) return std::nullopt;
  const std::string_view command = argv[1];
  std::vector<std::string_view> rest(argv + 2, argv + argc);
  if (command == "--help" || command == "--version") {
    if (!rest.empty()) return UsageError(err, Quoted(command) + " erwartet keine weiteren Argumente");
    if (command == "--help")
      out << HelpText();
    else
      out << VersionText();
    return 0;
  }
  if (command == "--vcd") return ConvertCommand(rest, out, err);
  if (command == "--capture") return RunCaptureCommand(rest, out, err, progressOnTerminal);
  WindowOptions options;
  if (const auto problem = ParseWindowOptions({argv + 1, argv + argc}, options)) return UsageError(err, *problem);
  if (window) *window = options;
  return std::nullopt;
}

std::optional<int> RunCommandLine(int argc, const char* const* argv, WindowOptions& window) {
  const std::optional<int> status =
      RunCommandLineOn(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, &window);
  std::cout.flush();
  return status;
}
