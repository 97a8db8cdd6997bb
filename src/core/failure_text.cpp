#include "core/failure_text.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {
// The sources name their device in the reason's place with the system's own words, as they always
// have: the port's reasons are looked up in the system's documentation more often than read.
std::string SystemText(int error) { return std::strerror(error); }

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

std::string PaceRange() { return "der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)"; }

std::string NothingToExport() { return "noch keine Aufnahme in diesem Lauf (START, TRIGG oder LOAD)"; }

std::string InputText(const Failure& f) {
  if (f.error == refusal::kNotARegularFile) return "ist keine gewöhnliche Datei (eine FIFO, ein Gerät oder ein Socket)";
  if (f.error == ENOENT) return FileErrorReason(f.error, false);
  return "kann nicht gelesen werden: " + FileErrorReason(f.error, false);
}

// A device the user's groups may not open, and how to join the group that may.
std::string JoinGroupHint(const Failure& f) {
  if (f.detail.empty()) return "";
  return "; Abhilfe: als root „" + f.detail + "“, dann neu anmelden";
}

// The port that another device holds, and who it is where the kernel says so.
std::string PortTakenText(const Failure& f) {
  if (f.error == EINTR) return "abgebrochen, während auf die Freigabe gewartet wurde";
  if (f.detail.empty()) return "belegt";
  if (f.detail.starts_with("ppdev")) return "belegt: ein anderes Programm hält ihn (" + f.detail + ")";
  if (f.detail == "lp") return "belegt: der Druckertreiber lp hält ihn";
  return "belegt: " + f.detail + " hält ihn";
}

std::string OutputText(const Failure& f) {
  switch (f.error) {
    case EPIPE:
      return "der Leser hat die Ausgabe geschlossen";
    case EINTR:
      if (f.operation == Operation::OpenOutput) return "abgebrochen, während auf einen Leser gewartet wurde";
      break;
    case refusal::kSameAsInput:
      return "ist die Eingabe selbst; sie wird nicht überschrieben";
    case refusal::kBlockDevice:
      return "ist ein Blockgerät; geschrieben wird in Dateien, FIFOs und zeichenorientierte Geräte";
    case refusal::kSocket:
      return "ist ein Socket; geschrieben wird in Dateien, FIFOs und zeichenorientierte Geräte";
    case refusal::kNothingToExport:
      return NothingToExport();
    default:
      break;
  }
  return "kann nicht geschrieben werden: " + FileErrorReason(f.error, true);
}
}  // namespace

std::string FileErrorReason(int error, bool writing) {
  if (error == EDQUOT) return "Datenträger voll (Kontingent erschöpft)";  // no std::errc for it
  switch (static_cast<std::errc>(error)) {
    case std::errc::no_such_file_or_directory:
      return writing ? "Verzeichnis nicht gefunden" : "Datei nicht gefunden";
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
      return "Zugriff verweigert";
    case std::errc::is_a_directory:
      return "ist ein Verzeichnis";
    case std::errc::not_a_directory:
      return "ein Teil des Pfades ist kein Verzeichnis";
    case std::errc::no_such_device_or_address:
      return "keine gewöhnliche Datei";
    case std::errc::no_space_on_device:
    case std::errc::file_too_large:
      return "Datenträger voll";
    case std::errc::read_only_file_system:
      return "Dateisystem ist schreibgeschützt";
    case std::errc::filename_too_long:
      return "Name zu lang";
    case std::errc::too_many_symbolic_link_levels:
      return "zu viele symbolische Verweise";
    case std::errc::io_error:
      return "Ein-/Ausgabefehler";
    case std::errc::not_enough_memory:
      return "zu wenig Speicher";
    case std::errc::too_many_files_open:
    case std::errc::too_many_files_open_in_system:
      return "zu viele offene Dateien";
    default:
      // Rare reasons keep the system's words (English in most installations) rather than none.
      return std::generic_category().message(error);
  }
}

std::string PassedOverText(const Failure& whyNotThePort, const std::string& sourceName) {
  return FailureText(whyNotThePort) + "; Eingang ist der " + sourceName;
}

std::string OutputName(const std::string& name) { return name == "-" ? "die Standardausgabe" : name; }

std::string PortSettingForms() { return "sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, io:0xADRESSE"; }

std::string DisplayLostText(const std::string& display) { return "Bildschirm " + display + " antwortet nicht mehr"; }

std::string FailureReason(const Failure& f) {
  switch (f.operation) {
    case Operation::ChoosePort:
      if (f.error == ERANGE) return Quoted(f.subject) + ": " + PaceRange();
      return Quoted(f.subject) + " ist keine Eingabequelle (möglich: " + PortSettingForms() + ")";
    case Operation::OpenPort:
      return SystemText(f.error) + JoinGroupHint(f);
    case Operation::ClaimPort:
    case Operation::ReadPort:
      return SystemText(f.error);
    case Operation::WaitForPort:
      return PortTakenText(f);
    case Operation::ReadFile:
      return InputText(f);
    case Operation::OpenOutput:
    case Operation::WriteOutput:
    case Operation::SyncDirectory:
      return f.error == refusal::kNothingToExport ? NothingToExport() : FileErrorReason(f.error, true);
  }
  return SystemText(f.error);
}

std::string FailureText(const Failure& f) {
  switch (f.operation) {
    case Operation::ChoosePort:
      if (f.error == ERANGE) return "LPTANALYZER_PORT=\"" + f.subject + "\": " + PaceRange();
      return "Unbekannte Eingabequelle LPTANALYZER_PORT=\"" + f.subject + "\" (möglich: " + PortSettingForms() + ")";
    case Operation::OpenPort:
      return f.subject + " lässt sich nicht öffnen: " + SystemText(f.error) + JoinGroupHint(f);
    case Operation::ClaimPort:
      return f.subject + " lässt sich nicht belegen: " + SystemText(f.error);
    case Operation::WaitForPort:
      return f.subject + (f.error == EINTR ? ": " : " ist ") + PortTakenText(f);
    case Operation::ReadPort:
      return "Lesefehler " + f.subject + ": " + SystemText(f.error);
    case Operation::ReadFile:
      return f.subject + ": " + InputText(f);
    case Operation::OpenOutput:
    case Operation::WriteOutput:
    case Operation::SyncDirectory:
      return OutputName(f.subject) + ": " + OutputText(f);
  }
  return f.subject + ": " + SystemText(f.error);
}
