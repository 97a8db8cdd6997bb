#include "app/command_output.h"

#include <cerrno>

#include "files/file_error_text.h"

std::string OutputName(const std::string& name) { return name == "-" ? "die Standardausgabe" : name; }

std::string WriteFailureText(const std::string& name, int error) {
  if (error == EPIPE) return OutputName(name) + ": der Leser hat die Ausgabe geschlossen";
  return OutputName(name) + ": kann nicht geschrieben werden: " + FileErrorReason(error, true);
}

std::optional<OutputTarget> OpenCommandOutput(const std::string& name, const std::optional<FileIdentity>& input,
                                              std::ostream& err, bool& interrupted) {
  interrupted = false;
  int error = 0;
  OutputTarget::Refusal refusal = OutputTarget::Refusal::None;
  std::optional<OutputTarget> target = OutputTarget::Open(name, input, error, refusal);
  if (target) return target;
  std::string why;
  switch (refusal) {
    case OutputTarget::Refusal::SameAsInput:
      why = "ist die Eingabe selbst; sie wird nicht überschrieben";
      break;
    case OutputTarget::Refusal::Directory:
      why = "kann nicht geschrieben werden: ist ein Verzeichnis";
      break;
    case OutputTarget::Refusal::BlockDevice:
      why = "ist ein Blockgerät; geschrieben wird in Dateien, FIFOs und zeichenorientierte Geräte";
      break;
    case OutputTarget::Refusal::Socket:
      why = "ist ein Socket; geschrieben wird in Dateien, FIFOs und zeichenorientierte Geräte";
      break;
    case OutputTarget::Refusal::None:
      if (error == EINTR) {
        interrupted = true;
        why = "abgebrochen, während auf einen Leser gewartet wurde";
      } else {
        why = "kann nicht geschrieben werden: " + FileErrorReason(error, true);
      }
      break;
  }
  err << "lptanalyzer: " << OutputName(name) << ": " << why << "\n";
  return std::nullopt;
}
