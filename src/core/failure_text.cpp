#include "core/failure_text.h"

#include "core/german_text.h"
#include "core/port_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The reasons a user meets, in the program's own words, so that no message mixes languages
// whatever the locale. A file's reasons may read differently from a device's: `reading` and
// `writing` (nullptr: as the column before) are for a file being read, or being created or written,
// where a missing entry can only be the directory. Every other reason is named by its number and
// the system's name for it ("Systemfehler 121 (EREMOTEIO)").
struct ReasonText {
  int error;
  const char* any;
  const char* reading = nullptr;
  const char* writing = nullptr;
};
constexpr ReasonText kReasonTexts[] = {
    {ENOENT, "nicht vorhanden", "Datei nicht gefunden", "Verzeichnis nicht gefunden"},
    {EACCES, "Zugriff verweigert"},
    {EPERM, "nicht erlaubt", "Zugriff verweigert"},
    {EBUSY, "Gerät oder Ressource belegt", "Datei belegt"},
    {ENXIO, "Gerät oder Adresse nicht vorhanden", "keine gewöhnliche Datei"},
    {ENODEV, "Gerät nicht vorhanden"},
    {EIO, "Ein-/Ausgabefehler"},
    {ENOSPC, "Datenträger voll"},
    {EROFS, "Dateisystem ist schreibgeschützt"},
    {EDQUOT, "Datenträger voll (Kontingent erschöpft)"},
    {EFBIG, "Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)"},
    {EISDIR, "ist ein Verzeichnis"},
    {ENOTDIR, "ein Teil des Pfades ist kein Verzeichnis"},
    {EINTR, "durch ein Signal unterbrochen"},
    {EPIPE, "der Leser hat die Ausgabe geschlossen"},
    {ENAMETOOLONG, "Name zu lang"},
    {ELOOP, "zu viele symbolische Verweise"},
    {ENOMEM, "zu wenig Speicher"},
    {EMFILE, "zu viele offene Dateien"},
    {ENFILE, "zu viele offene Dateien"},
    {ENOSYS, "vom System nicht unterstützt"},
    {ETIMEDOUT, "Zeitüberschreitung"},
    {EAGAIN, "vorübergehend nicht verfügbar"},
    {EINVAL, "ungültiges Argument"},
    {ENOTTY, "für dieses Gerät nicht möglich"},
    {EOPNOTSUPP, "nicht unterstützt"},
    {EXDEV, "auf einem anderen Dateisystem"},
    {ETXTBSY, "Programmdatei in Gebrauch"},
    {EMLINK, "zu viele Verweise"},
    {ENOEXEC, "kein ausführbares Programm"},
    {EFAULT, "ungültige Adresse"},
    {ERANGE, "Wert außerhalb des Bereichs"},
};

enum class ReasonFor { Any, ReadingFile, WritingFile };

std::string Reason(int error, ReasonFor purpose) {
  for (const ReasonText& r : kReasonTexts) {
    if (r.error != error) continue;
    const char* reading = r.reading ? r.reading : r.any;
    const char* writing = r.writing ? r.writing : reading;
    return purpose == ReasonFor::ReadingFile ? reading : purpose == ReasonFor::WritingFile ? writing : r.any;
  }
  // Rarer ones by number and the system's name for it, in German words whatever the locale.
  const char* name = strerrorname_np(error);
  return "Systemfehler " + std::to_string(error) + (name ? std::string(" (") + name + ")" : std::string());
}

std::string PaceRange() { return "der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)"; }

std::string NothingToExport() { return "noch keine Aufnahme in diesem Lauf (START, TRIGG oder LOAD)"; }

// An io: setting at base + 2 or base + 3 of a port (the address in hexadecimal in the failure's
// detail): what lies there, and the two settings meant.
std::string NotAPortAddress(const Failure& f) {
  const unsigned long address = std::strtoul(f.detail.c_str(), nullptr, 16);
  const unsigned long base = PortBaseOf(static_cast<unsigned>(address));
  char text[200];
  if (address - base == RegisterOffset(PortRegister::Control))
    std::snprintf(text, sizeof text, "%lXh ist das Steuerregister des Druckerports mit der Basis %lXh", address, base);
  else
    std::snprintf(text, sizeof text,
                  "%lXh liegt 3 über der Basis %lXh eines Druckerports und ist keines seiner Register", address, base);
  char meant[120];
  std::snprintf(meant, sizeof meant, "; io: nimmt die Basis (io:0x%lX) oder das Statusregister (io:0x%lX)", base,
                base + RegisterOffset(PortRegister::Status));
  return std::string(text) + meant;
}

// An io: setting where no parallel port has its registers (the address in hexadecimal in the
// failure's detail).
std::string NotAPortBase(const Failure& f) {
  char text[240];
  std::snprintf(text, sizeof text,
                "an %lXh liegt kein Druckerport; io: nimmt 0x378, 0x278, 0x3BC oder die Basis einer PCI- oder "
                "PCIe-Karte (ein Vielfaches von 8 ab 0x1000, wie lspci -v sie nennt)",
                std::strtoul(f.detail.c_str(), nullptr, 16));
  return text;
}

// An io: address written without its 0x: "888" is 888h to one reader and 888 (378h) to another.
std::string PortAddressNotHex() { return "die Adresse braucht ihr 0x (hexadezimal, wie io:0x378); ohne ist sie mehrdeutig"; }

// The io: refusals of a setting, after its name; empty for the others.
std::string PortAddressRefusal(const Failure& f) {
  if (f.error == refusal::kNotAPortAddress) return NotAPortAddress(f);
  if (f.error == refusal::kNotAPortBase) return NotAPortBase(f);
  if (f.error == refusal::kPortAddressNotHex) return PortAddressNotHex();
  return {};
}

std::string InputText(const Failure& f) {
  if (f.error == refusal::kNotARegularFile) return "ist keine gewöhnliche Datei (eine FIFO, ein Gerät oder ein Socket)";
  if (f.error == ENOENT) return FileErrorReason(f.error, false);
  return "kann nicht gelesen werden: " + FileErrorReason(f.error, false);
}

// The line for a sampling without real-time priority or locked memory: what it runs without, why
// where that is not the usual lack of rights, and the fix in a few words; the manual page's section
// tells the rest.
std::string NoticeLine(const std::string& without, const std::string& why, const std::string& fix) {
  std::string line = "Abtasten ohne " + without;
  if (!why.empty()) line += " (" + why + ")";
  line += ", Lücken möglich";
  if (!fix.empty()) line += "; Abhilfe: " + fix;
  return line + " (man lptanalyzer, REAL-TIME PRIORITY)";
}

// The fixes for a user without the rights, in a few words: the group lp, which owns the ports, and
// for it "@lp - rtprio 50" and "@lp - memlock unlimited" in /etc/security/limits.d/, which
// pam_limits reads when a session opens (a group joined counts from the next login on too).
constexpr const char* kPriorityFix = "usermod -aG lp NAME, rtprio für lp";
constexpr const char* kLockFix = "usermod -aG lp NAME, memlock für lp";

// What RealtimeKit answered (the D-Bus error's name), in a few words: not there (no system bus,
// nothing that provides it), or refused. Empty where it was not asked.
std::string RealtimeKitWords(const std::string& answer) {
  if (answer.empty()) return "";
  for (const char* absent : {"org.freedesktop.DBus.Error.NoServer", "org.freedesktop.DBus.Error.ServiceUnknown",
                             "org.freedesktop.DBus.Error.NameHasNoOwner"})
    if (answer == absent) return "RealtimeKit fehlt";
  return "RealtimeKit verweigert";
}

// Why real-time priority was not granted, where it is not the usual lack of rights (EPERM).
std::string RealtimeCause(const Failure& f) {
  switch (f.error) {
    case EPERM: return "";
    // The right is there, and still refused: a cgroup without real-time time (cpu.rt_runtime_us
    // of 0) or a security module.
    case refusal::kRefusedDespiteTheRight: return "trotz CAP_SYS_NICE verweigert";
    // There a real-time sampler would stop everything else on the machine (the window, the writer
    // of the capture) for as long as it runs.
    case refusal::kOnlyOneProcessor: return "nur ein Prozessor frei";
    // Two analysers in real time on the same two processors would leave nothing else a processor.
    case refusal::kProcessorsTaken: return "die zwei Prozessoren belegt ein anderer Analysator";
    // The step of the set-up that is missing: the group, the limits file, a new login.
    case refusal::kJoinGroup:
    case refusal::kJoinGroupAndLimit: return "nicht in der Gruppe lp";
    case refusal::kWriteLimits: return "keine rtprio-Grenze für lp in /etc/security/limits.d";
    case refusal::kLogInAgain: return "rtprio 0 in dieser Sitzung";
    default: return ErrorReason(f.error);
  }
}

std::string RealtimeWhy(const Failure& f) {
  const std::string kit = RealtimeKitWords(f.detail), cause = RealtimeCause(f);
  if (kit.empty() || cause.empty()) return kit + cause;
  return kit + ", " + cause;
}

std::string RealtimeText(const Failure& f) {
  const char* fix = f.error == EPERM                              ? kPriorityFix
                    : f.error == refusal::kJoinGroupAndLimit      ? kPriorityFix
                    : f.error == refusal::kJoinGroup              ? "usermod -aG lp NAME, neu anmelden"
                    : f.error == refusal::kWriteLimits            ? "rtprio für lp, neu anmelden"
                    : f.error == refusal::kLogInAgain             ? "neu anmelden"
                    : f.error == refusal::kRefusedDespiteTheRight ? "Echtzeit-Laufzeit für die cgroup"
                    : f.error == refusal::kOnlyOneProcessor       ? "zwei Prozessoren zulassen"
                    : f.error == refusal::kProcessorsTaken        ? "eine Aufnahme nach der anderen"
                                                                  : "";
  return NoticeLine("Echtzeit-Priorität", RealtimeWhy(f), fix);
}

// ENOMEM: the process maps more than RLIMIT_MEMLOCK allows; EPERM: the limit is 0. Both are the
// usual lack of rights.
std::string MemoryLockWhy(const Failure& f) {
  return f.error == ENOMEM || f.error == EPERM ? "" : ErrorReason(f.error);
}

std::string WindowReason(const Failure& f) {
  switch (f.error) {
    case refusal::kNoDisplayNamed: return "kein Bildschirm (DISPLAY oder WAYLAND_DISPLAY fehlt)";
    case refusal::kDisplayNotAnswering:
      if (f.detail.empty()) return "Bildschirm " + f.subject + " antwortet nicht";
      return "Bildschirm " + f.subject + " und " + f.detail + " antworten nicht";
    case refusal::kWindowSystemRefused: return f.detail;
    default: return ErrorReason(f.error);
  }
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
      return ErrorReason(EPIPE);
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
    case refusal::kNoNewFilesHere:
      return "kann nicht geschrieben werden: in diesem Verzeichnis legt das System keine Dateien an (wie in /proc und /sys)";
    default:
      break;
  }
  return "kann nicht geschrieben werden: " + FileErrorReason(f.error, true);
}
}  // namespace

std::string FileErrorReason(int error, bool writing) {
  return Reason(error, writing ? ReasonFor::WritingFile : ReasonFor::ReadingFile);
}

std::string ErrorReason(int error) { return Reason(error, ReasonFor::Any); }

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
      if (const std::string refused = PortAddressRefusal(f); !refused.empty()) return Quoted(f.subject) + ": " + refused;
      return Quoted(f.subject) + " ist keine Eingabequelle (möglich: " + PortSettingForms() + ")";
    case Operation::OpenPort:
      return ErrorReason(f.error) + JoinGroupHint(f);
    case Operation::ClaimPort:
    case Operation::ReadPort:
      return ErrorReason(f.error);
    case Operation::WaitForPort:
      return PortTakenText(f);
    case Operation::ReadFile:
      return InputText(f);
    case Operation::OpenOutput:
    case Operation::WriteOutput:
    case Operation::SyncDirectory:
      return f.error == refusal::kNothingToExport ? NothingToExport() : FileErrorReason(f.error, true);
    case Operation::StartSampling:
      return ErrorReason(f.error);
    case Operation::GrantRealtime:
      return f.error == EPERM ? ErrorReason(f.error) : RealtimeWhy(f);
    case Operation::LockMemory:
      return ErrorReason(f.error);
    case Operation::OpenWindow:
      return WindowReason(f);
    case Operation::ReadCommandLine:
      return f.detail;
  }
  return ErrorReason(f.error);
}

std::string FailureText(const Failure& f) {
  switch (f.operation) {
    case Operation::ChoosePort:
      if (f.error == ERANGE) return "LPTANALYZER_PORT=\"" + f.subject + "\": " + PaceRange();
      if (const std::string refused = PortAddressRefusal(f); !refused.empty())
        return "LPTANALYZER_PORT=\"" + f.subject + "\": " + refused;
      return "Unbekannte Eingabequelle LPTANALYZER_PORT=\"" + f.subject + "\" (möglich: " + PortSettingForms() + ")";
    case Operation::OpenPort:
      return f.subject + " lässt sich nicht öffnen: " + ErrorReason(f.error) + JoinGroupHint(f);
    case Operation::ClaimPort:
      return f.subject + " lässt sich nicht belegen: " + ErrorReason(f.error);
    case Operation::WaitForPort:
      return f.subject + (f.error == EINTR ? ": " : " ist ") + PortTakenText(f);
    case Operation::ReadPort:
      return "Lesefehler " + f.subject + ": " + ErrorReason(f.error);
    case Operation::ReadFile:
      return f.subject + ": " + InputText(f);
    case Operation::OpenOutput:
    case Operation::WriteOutput:
    case Operation::SyncDirectory:
      return OutputName(f.subject) + ": " + OutputText(f);
    case Operation::StartSampling:
      return "der Abtast-Thread lässt sich nicht starten: " + ErrorReason(f.error);
    case Operation::GrantRealtime:
      return RealtimeText(f);
    case Operation::LockMemory:
      return NoticeLine("gesperrten Speicher", MemoryLockWhy(f), kLockFix);
    case Operation::OpenWindow:
      return "Das Fenster lässt sich nicht öffnen: " + WindowReason(f);
    case Operation::ReadCommandLine:
      return f.detail;
  }
  return f.subject + ": " + ErrorReason(f.error);
}
