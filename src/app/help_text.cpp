/*
 * Builds the texts of --help and --version as strings and leaves the printing to the caller.
 * HelpText copies a fixed German text and replaces fields such as @LINES@ with the values that
 * HelpFields supplies. Those come from the tables of lines and formats and from constants that the
 * program itself uses, so these parts of the help follow when the tables change. The layout is
 * made of spaces, and the helpers bring the indentation that the surrounding text expects.
 */
#include "app/help_text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/capture_options.h"
#include "app/wrapped_text.h"
#include "capture/format_rules.h"
#include "capture/output_format.h"
#include "core/german_numbers.h"
#include "core/line_selection.h"
#include "core/port_lines.h"
#include "core/version.h"

namespace {

// A field in this text needs an entry of the same name in HelpFields, or it is printed as it
// stands. @LINES@ and @FORMATS@ have no line break after them, so their values must end with one.
// Lines are not wrapped again after the values are put in. Some facts are written out and must be
// changed by hand along with the code: the "bis 100 Tage" of kLongestCaptureTime, the formats in
// the first call, and the exit statuses.
constexpr const char* kHelpText =
    "lptanalyzer – Vierkanal-Logikanalysator an den Statusleitungen des Druckerports\n"
    "\n"
    "Aufruf:\n"
    "  lptanalyzer [--port QUELLE] [--format vcd|csv|sr]\n"
    "      startet den Analysator im Fenster, am Eingang von --port oder sonst\n"
    "      LPTANALYZER_PORT (Werte wie bei --capture); --format: in welchem Format\n"
    "      F12 schreibt.\n"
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
    "                        (nur als root): ADRESSE ist die Basis des Ports mit\n"
    "                        0x, 0x378, 0x278, 0x3BC oder die einer Karte (ein\n"
    "                        Vielfaches von 8 ab 0x1000); gelesen wird das\n"
    "                        Statusregister bei Basis + 1. Auch dessen Adresse\n"
    "                        (@STATUSADDRESS@) geht.\n"
    "    --lines LEITUNGEN   welche Leitungen des Ports: Vorgabe die vier des\n"
    "                        Bildschirms (@LINE1@, @LINE2@, @LINE3@, @LINE4@: die\n"
    "                        Statusbits @BITS@, wie gelesen); all für alle @ALL@ oder\n"
    "                        Namen mit Kommas dazwischen. Gewählte Leitungen stehen\n"
    "                        mit dem Pegel am Stift in der Datei\n"
    "                        (nur @ANYLINES@):\n"
    "@LINES@"
    "    --samples N         N Abtastwerte (k = 1.000, M = 1.000.000, z. B. 100M);\n"
    "                        Vorgabe @DEFAULTSAMPLES@\n"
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
    "                        z. B. 730k); Vorgabe die übliche Rate der ersten\n"
    "                        65.536 Lesevorgänge, auf drei Stellen aufgerundet\n"
    "    --timescale EINHEIT Zeiteinheit einer VCD-Datei: 1, 10 oder 100 ps, ns,\n"
    "                        us, ms, oder 1s; die Zeiten werden darauf gerundet\n"
    "                        (ein Dekoder nimmt je Einheit einen Abtastwert).\n"
    "                        Vorgabe die gröbste, in der jede Zeit genau bleibt\n"
    "    --quiet             keine Fortschrittszeile, keine Schlussmeldung, keine\n"
    "                        Zeile zur Echtzeit-Priorität\n"
    "      --samples zählt alle Abtastwerte der Ausgabe, die vor dem Trigger\n"
    "      eingeschlossen; --time zählt ab dem Trigger. Strg-C beendet die Aufnahme\n"
    "      vorzeitig mit einer vollständigen Datei (Status 130, mit --continuous 0;\n"
    "      Strg-\\ 131, SIGTERM 143, SIGHUP 129). Andere Signale, die ein Programm\n"
    "      beenden (SIGUSR1, SIGALRM, …), beenden es sofort, ohne Datei.\n"
    "      Beispiele:\n"
    "        lptanalyzer --capture burst.vcd --trigger busy_raw=r --pretrigger 1000\n"
    "        lptanalyzer --capture - --time 2s --timescale 1us |\n"
    "          sigrok-cli -I vcd -i - -P uart:rx=select:baudrate=9600 -A uart=rx-data\n"
    "        lptanalyzer --capture druck.vcd --lines all --time 1s\n"
    "  lptanalyzer --vcd AUFZEICHNUNG [AUSGABE] [--period ZEIT | --period-us N]\n"
    "              [--timescale EINHEIT] [--samplerate RATE]\n"
    "      schreibt eine Aufzeichnung (.log) als VCD-Datei für Signalbetrachter und\n"
    "      Protokolldekoder. AUSGABE: Vorgabe ist der Name der Aufzeichnung mit .vcd;\n"
    "      eine AUSGABE mit der Endung eines anderen Formats (.sr, .csv) ist in\n"
    "      diesem geschrieben;\n"
    "      - ist die Standardausgabe. Die Aufzeichnung selbst wird nie überschrieben.\n"
    "      ZEIT je Abtastwert: Zahl mit Einheit (1.37us, 1370ns, 2us), 1ns bis 1s;\n"
    "      N: ganze Mikrosekunden, 1 bis 1.000.000. Vorgabe 2us. --timescale und\n"
    "      --samplerate wie bei --capture.\n"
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
    "(mit --format sr als sigrok-Sitzung .sr, mit --format csv als Tabelle .csv)\n"
    "und die Druck-Taste den Bildschirm als lpt-JJJJMMTT-HHMMSS.png.\n";

// "0x379": the status register of the first port, which io: takes as well as the base.
std::string StatusAddress() {
  // "0x", eight hex digits and the closing zero need 11 characters. With the base 0x378 and the
  // status register at base + 1, the text is "0x379".
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", kFirstPortBase + RegisterOffset(PortRegister::Status));
  return text;
}

// The lines of the port, one a row, from their table.
std::string LinesHelp() {
  std::string rows;
  for (const PortLine& line : kPortLines) {
    // snprintf stays within the 128 bytes, but it would cut a longer row and with it the line
    // break, so the names in the table must stay short.
    char row[128];
    // The std::string copies supply the closing zero that %s needs and live until the call
    // returns. %-10s pads the name to ten bytes so that the pins line up; a longer name would push
    // its row to the right.
    std::snprintf(row, sizeof row, "                          %-10s Stift %2d, %s Bit %d%s\n", std::string(line.name).c_str(),
                  line.pin, std::string(NamesOf(line.reg).german).c_str(), line.bit, line.inverted ? " (invertiert)" : "");
    rows += row;
  }
  return rows;
}

// The formats of --capture, one a row: their endings and what they are.
std::string FormatsHelp() {
  std::string rows;
  for (const OutputFormat* format : OutputFormats()) {
    std::string endings;
    for (const std::string_view e : format->endings) endings += (endings.empty() ? "" : ", ") + std::string(e);
    // Compared by address, so DefaultFormat() must refer to the very object in the list. The note
    // matches ChooseFormat, which gives this format to an output name without an ending.
    if (format == &DefaultFormat()) endings += " (oder keine)";
    rows += Wrapped("        " + endings, 27, FormatHelp(*format));
  }
  return rows;
}

// The help's fields and their values: @LINES@ the rows of all the port's lines, @LINE1@ to @LINE4@
// the screen's by their names, @BITS@ their status bits ("4 bis 7"), @ALL@ how many lines there
// are (all from the table of lines), @STATUSADDRESS@ the first port's status register; @DEFAULT@,
// @FORMATS@, @ANYLINES@ and @FORMATOPTION@ from the list of output formats; @DEFAULTSAMPLES@ the
// samples of a capture given no length.
std::vector<std::pair<std::string, std::string>> HelpFields() {
  // The order counts only if a value itself contains a field: HelpText works from the top, so a
  // later field inside an earlier value is still replaced, but an earlier one inside a later value
  // is not.
  std::vector<std::pair<std::string, std::string>> fields = {
      {"@LINES@", LinesHelp()},
      {"@BITS@", std::to_string(kFirstScreenBit) + " bis " + std::to_string(kLastScreenBit)},
      {"@ALL@", std::to_string(kPortLines.size())},
      {"@DEFAULT@", std::string(DefaultFormat().title)},
      {"@FORMATS@", FormatsHelp()},
      {"@ANYLINES@", AnyLinesFormats()},
      {"@DEFAULTSAMPLES@", GermanCount(kDefaultCaptureSamples)},
      {"@STATUSADDRESS@", StatusAddress()}};
  // The fields count from 1 and the channels from 0, so channel 0 fills @LINE1@. The text uses
  // @LINE1@ to @LINE4@; with fewer than four channels a field would stay visible in the help.
  for (size_t k = 0; k < kScreenChannels.size(); ++k)
    fields.emplace_back("@LINE" + std::to_string(k + 1) + "@", std::string(kScreenChannels[k]->screenName));
  std::string option = "    --format " + FormatChoice();
  // Pads to column 24, where the other options' descriptions begin, and leaves at least one space
  // after a longer list. With "vcd|log" the option has 20 characters and gets four spaces; with 30
  // characters it would get one.
  option.resize(std::max<size_t>(option.size() + 1, 24), ' ');
  fields.emplace_back("@FORMATOPTION@", option);
  return fields;
}
}  // namespace

std::string HelpText() {
  std::string text = kHelpText;
  // Replaces every occurrence, as @BITS@ and @LINE1@ stand in the text more than once. The search
  // goes on behind the inserted value, so a value that contained its own field could not loop
  // forever. The closing @ keeps similar names apart: @DEFAULT@ does not match inside
  // @DEFAULTSAMPLES@.
  for (const auto& [field, value] : HelpFields())
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
      text.replace(at, field.size(), value);
  return text;
}

// Brings its own line break, because RunCommandLineOn prints the text as it is.
std::string VersionText() {
  return "lptanalyzer " + std::string(ProgramVersion()) +
         " – Logikanalysator für die Statusleitungen des Druckerports\n";
}
