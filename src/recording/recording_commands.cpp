#include "recording/recording_commands.h"

#include <cstdio>

#include "core/cp437.h"
#include "core/failure_text.h"
#include "dos/dos_files.h"
#include "dos/line_input.h"
#include "recording/recording_file.h"
#include "analyzer/analyzer.h"

namespace {

constexpr int kPromptRow = 15;
constexpr size_t kNoteLength = 60;
constexpr size_t kLoadedNoteBytes = 50;
constexpr size_t kMaxSaveName = 8;
constexpr size_t kMaxLoadName = 12;  // eight characters and ".LOG"

// The prompt line is blanked (columns 5..79), the prompt printed from column 6, one line read; the
// result is its first field.
std::string AskField(Analyzer& a, std::string_view prompt) {
  a.pc.console.Locate(kPromptRow, 5);
  a.pc.console.PrintText(TextConsole::Blanks(75));
  a.pc.console.Locate(kPromptRow, 6);
  a.lineInput.ReadInputLine(prompt);
  return a.lineInput.TakeTextField();
}

// A dialogue message below the typed line, held for three seconds; the redraw removes it.
void ShowMessage(TextConsole& console, std::string_view text) {
  console.PrintText(text);
  console.NewLine();
  console.Pause(3);
}

// A file failure is answered like wrong input: the capture in memory stays and can be saved again.
void ShowFailure(TextConsole& console, int number, std::string_view what) {
  ShowMessage(console, "Fehler" + TextConsole::NumberText(number) + ": " + std::string(what));
}

std::string PaddedRight(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string PaddedLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string TwoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value % 100);
  return buffer;
}

}  // namespace

std::string UpperCaseText(std::string_view text) {
  // The same letters as the DOS name rules: a..z and the seven CP437 letters with capitals.
  std::string out(text);
  for (char& c : out) c = DosUpperCase(c);
  return out;
}

void SaveCommand(Analyzer& a) {
  AnalyzerState& s = a.state;
  TextConsole& console = a.pc.console;
  // The zero fill of start-up, or what is left of a capture that was left, was never read from
  // anywhere: no recording is made of it, as F12 makes no dump of it.
  if (!a.imageHoldsCapture) {
    console.Locate(kPromptRow, 5);
    console.PrintText(TextConsole::Blanks(75));
    console.Locate(kPromptRow, 6);
    return ShowMessage(console, Utf8ToCp437(FailureReason(Failure{Operation::WriteOutput, refusal::kNothingToExport, ""})));
  }
  s.fileName = AskField(a, "Dateiname (1..8):  ");
  if (s.fileName.size() > kMaxSaveName) return ShowMessage(console, "zu lang !!");
  if (s.fileName.empty()) return ShowMessage(console, "zu kurz !!");

  s.noteText = AskField(a, "Hinweistext:  ");
  s.noteText.resize(kNoteLength, ' ');

  // The note area overlaps samples 0 to 44; the file carries the note in their place.
  ConventionalMemory& memory = a.pc.memory;
  memory.SetByteAccessSegment(static_cast<uint16_t>(s.imageSegment));
  memory.PokeByte(0, ' ');
  memory.WriteBlock(1, s.noteText.data(), kNoteLength);

  if (const int number = WriteRecording(a, s.fileName + ".log"))
    return ShowFailure(console, number, "Datei nicht geschrieben");
  s.titleLine = s.fileName + ".log  >>>  " + s.noteText;
}

void LoadCommand(Analyzer& a) {
  AnalyzerState& s = a.state;
  TextConsole& console = a.pc.console;
  s.fileName = UpperCaseText(AskField(a, "Dateiname (1..8, ohne Ext.):  ") + ".LOG");
  if (s.fileName.size() > kMaxLoadName) return ShowMessage(console, "zu lang !!");

  // Only a name of the current directory, exactly as the search reports it, can be loaded: a
  // directory part, a wildcard or trailing blanks never compare equal.
  const MatchResult match = FirstMatchingName(s.fileName, 0);
  if (match.dosError)
    return ShowFailure(console, ProgramErrorNumber(match.dosError), "Datei nicht gelesen");
  if (match.name != s.fileName) {
    s.titleLine = "Datei nicht da!";
    return;
  }

  // The data goes through the byte-access segment, which the renderer left on the image.
  std::optional<std::string> shortfall;
  if (const int number = ReadRecording(a, s.fileName, shortfall)) {
    return ShowFailure(console, number,
                       number == kNotARecordingNumber ? "keine Aufzeichnung" : "Datei nicht gelesen");
  }
  // A recording holds no time: from now on its samples are the time per sample apart.
  a.captureTimeLine.reset();
  a.captureTrigger.reset();
  a.captureGaps.clear();
  a.imageHoldsCapture = true;
  ConventionalMemory& memory = a.pc.memory;
  memory.SetByteAccessSegment(static_cast<uint16_t>(s.imageSegment));
  s.noteText.assign(kLoadedNoteBytes, ' ');
  memory.ReadBlock(0, s.noteText.data(), kLoadedNoteBytes);
  s.titleLine = s.fileName + " >>>  " + s.noteText;
  // The title line is the recording's; what it lacked is told beside it, as --vcd tells it.
  if (shortfall) a.pc.host.ShowNotice(Cp437ToUtf8(s.fileName) + ": " + *shortfall);
}

void DirectoryCommand(Analyzer& a) {
  TextConsole& console = a.pc.console;
  console.ClearScreen();
  const DirectoryListing listing = ListDirectory("*.LOG");
  if (listing.dosError)
    return ShowFailure(console, ProgramErrorNumber(listing.dosError), "Verzeichnis nicht lesbar");
  for (const std::string& line : DirectoryListingLines(listing)) {
    console.PrintText(line);
    console.NewLine();
  }
  console.Pause(5);
}

std::string GroupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, '.');
  return digits;
}

std::vector<std::string> DirectoryListingLines(const DirectoryListing& listing) {
  std::vector<std::string> lines{" Verzeichnis von " + listing.directory, ""};
  if (listing.entries.empty()) {
    lines.push_back("Datei nicht gefunden");
    return lines;
  }
  uint64_t total = 0;
  for (const DirectoryEntry& e : listing.entries) {
    total += e.size;
    lines.push_back(PaddedRight(e.name, 8) + " " + PaddedRight(e.extension, 3) +
                    PaddedLeft(GroupedNumber(e.size), 14) + " " + TwoDigits(e.day) + "." +
                    TwoDigits(e.month) + "." + TwoDigits(e.year) + "  " + TwoDigits(e.hour) + ":" +
                    TwoDigits(e.minute));
  }
  // The count line's byte total and the free bytes end in the same column, as DOS printed them.
  const std::string countPart = PaddedLeft(std::to_string(listing.entries.size()), 9) + " Datei(en)";
  const std::string totalPart = PaddedLeft(GroupedNumber(total), 15);
  lines.push_back(countPart + totalPart + " Bytes");
  lines.push_back(PaddedLeft(GroupedNumber(listing.freeBytes), countPart.size() + totalPart.size()) +
                  " Bytes frei");
  return lines;
}
