#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "recording/file_error_text.h"
#include "recording/recording_file.h"
#include "recording/vcd_writer.h"
#include "analyzer/analyzer.h"

namespace {

constexpr const char* kHelpText =
    "lptanalyzer – Vierkanal-Logikanalysator an den Statusleitungen des Druckerports\n"
    "\n"
    "Aufruf:\n"
    "  lptanalyzer\n"
    "      startet den Analysator im Fenster.\n"
    "  lptanalyzer --vcd AUFZEICHNUNG [AUSGABE] [--period-us N]\n"
    "      schreibt eine Aufzeichnung (.log) als VCD-Datei für Signalbetrachter und\n"
    "      Protokolldekoder. AUSGABE: Vorgabe ist der Name der Aufzeichnung mit .vcd.\n"
    "      N: Mikrosekunden je Abtastwert, 1 bis 1.000.000, Vorgabe 2.\n"
    "  lptanalyzer --help\n"
    "      zeigt diese Hilfe.\n"
    "  lptanalyzer --version\n"
    "      zeigt die Version.\n"
    "\n"
    "Im Programm schreibt F12 die aktuelle Aufnahme als lpt-JJJJMMTT-HHMMSS.vcd\n"
    "und die Druck-Taste den Bildschirm als lpt-JJJJMMTT-HHMMSS.png.\n";

constexpr const char* kVersionText =
    "lptanalyzer " LPT_VERSION " – Logikanalysator für die Statusleitungen des Druckerports\n";

constexpr const char* kHelpHint = "Hilfe: lptanalyzer --help\n";

// Reads at most a recording's worth of bytes: anything past its end marker is never looked at.
// Returns 0 or the errno of the failing step.
int ReadFilePrefix(const std::string& path, std::vector<uint8_t>& bytes) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  bytes.resize(kRecordingFileBytes);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  const int error = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  bytes.resize(got);
  return error;
}

// "1" .. "1000000", digits only.
bool ParsePeriod(std::string_view text, int& period) {
  if (text.empty() || text.size() > 7) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxPeriodMicroseconds) return false;
  period = value;
  return true;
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

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

int ConvertCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> names;
  int period = kDefaultPeriodMicroseconds;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--period-us" || arg.starts_with("--period-us=")) {
      std::string_view value;
      if (arg == "--period-us") {
        if (i + 1 == args.size()) return UsageError(err, "--period-us: die Zahl fehlt");
        value = args[++i];
      } else {
        value = arg.substr(std::string_view("--period-us=").size());
      }
      if (!ParsePeriod(value, period))
        return UsageError(err, "--period-us: " + Quoted(value) +
                                   " ist keine ganze Zahl von 1 bis 1.000.000");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(err, "unbekannte Option " + Quoted(arg));
    } else if (names.size() == 2) {
      return UsageError(err, "--vcd: zu viele Dateinamen (" + Quoted(arg) + ")");
    } else {
      names.emplace_back(arg);
    }
  }
  if (names.empty()) return UsageError(err, "--vcd: der Name der Aufzeichnung fehlt");

  const std::string& recording = names[0];
  const std::string output = names.size() == 2
                                 ? names[1]
                                 : std::filesystem::path(recording).replace_extension(".vcd").string();

  std::vector<uint8_t> file;
  if (const int error = ReadFilePrefix(recording, file); error != 0)
    return FileError(err, recording, error == ENOENT ? FileErrorReason(error, false)
                                                     : "kann nicht gelesen werden: " + FileErrorReason(error, false));
  // The image as after start-up: whatever a short recording does not reach stays zero.
  std::vector<uint8_t> image(kCaptureImageBytes, 0);
  if (DecodeRecording(file, image.data()) != 0)
    return FileError(err, recording, "ist keine Aufzeichnung (Kennbyte 0xFD, Kopf und Länge passen nicht)");

  if (const int error = WriteVcdFile(output, image.data(), period, Now()); error != 0)
    return FileError(err, output, "kann nicht geschrieben werden: " + FileErrorReason(error, true));
  out << output << " geschrieben: " << kSampleCount << " Abtastwerte, " << period
      << " µs je Abtastwert\n";
  return 0;
}

}  // namespace

std::optional<int> RunCommandLine(int argc, const char* const* argv, std::ostream& out,
                                  std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view command = argv[1];
  std::vector<std::string_view> rest(argv + 2, argv + argc);
  if (command == "--help" || command == "--version") {
    if (!rest.empty()) return UsageError(err, Quoted(command) + " erwartet keine weiteren Argumente");
    out << (command == "--help" ? kHelpText : kVersionText);
    return 0;
  }
  if (command == "--vcd") return ConvertCommand(rest, out, err);
  if (command.size() > 1 && command[0] == '-') return UsageError(err, "unbekannte Option " + Quoted(command));
  return UsageError(err, "unerwartetes Argument " + Quoted(command));
}

std::optional<int> RunCommandLine(int argc, const char* const* argv) {
  const std::optional<int> status = RunCommandLine(argc, argv, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
