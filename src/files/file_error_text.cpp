/*
 * Maps an errno value to a short German reason. The direction of the access matters for a missing
 * entry alone; every other value gives the same text for reading and writing.
 */
#include "files/file_error_text.h"

#include <cerrno>
#include <system_error>

std::string FileErrorReason(int error, bool writing) {
  if (error == EDQUOT) return "Datenträger voll (Kontingent erschöpft)";  // no std::errc for it
  // The std::errc enumerators have the values of the errno macros, so the cast makes them usable
  // as cases; a number without a case here reaches the default.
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
    // ENXIO is also what ReadFilePrefix reports for a FIFO, socket or device.
    case std::errc::no_such_device_or_address:
      return "keine gewöhnliche Datei";
    case std::errc::no_space_on_device:
    // EFBIG, a file size limit reached, shares the text of a full disk.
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
