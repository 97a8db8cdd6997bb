/*
 * Opens nothing: returns null and leaves the reason, in German, in germanError.
 */
#include "platform/ports/source_selection.h"
// Work in progress.
std::unique_ptr<StatusSource> OpenStatusSource(const char*, Clock&, std::string& germanError) {
  germanError = "noch nicht gebaut";
  return nullptr;
}
