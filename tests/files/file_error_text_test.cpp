// The reasons for a failed file operation as the terminal and the window's title give them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/file_error_text.h"

namespace {

struct ReasonCase {
  int error;
  bool writing;
  const char* expected;
};

// ENOENT appears twice because its text depends on the direction: when writing, the directory is
// what is missing; when reading, the file itself. ENOSPC and EFBIG share one text.
TEST(FileErrorReason, TheCommonReasonsHaveGermanTextsOfTheirOwn) {
  const ReasonCase cases[] = {
      {ENOSPC, true, "Datenträger voll"},
      {EFBIG, true, "Datenträger voll"},
      {EDQUOT, true, "Datenträger voll (Kontingent erschöpft)"},
      {EROFS, true, "Dateisystem ist schreibgeschützt"},
      {EACCES, true, "Zugriff verweigert"},
      {EPERM, false, "Zugriff verweigert"},
      {ENOENT, true, "Verzeichnis nicht gefunden"},
      {ENOENT, false, "Datei nicht gefunden"},
      {ENAMETOOLONG, true, "Name zu lang"},
      {ENXIO, false, "keine gewöhnliche Datei"},
      {ENOMEM, true, "zu wenig Speicher"},
  };
  // The system's text for the errno is added to a failure, as the loop alone would not show which
  // case broke.
  for (const ReasonCase& c : cases)
    EXPECT_EQ(FileErrorReason(c.error, c.writing), c.expected) << std::strerror(c.error);
}

TEST(FileErrorReason, AnyOtherReasonIsTheSystemsOwnText) {
  for (const int error : {EXDEV, ETXTBSY, EMLINK}) {
    EXPECT_EQ(FileErrorReason(error, true), std::strerror(error));
    // Without this, two empty texts would pass as equal.
    EXPECT_FALSE(FileErrorReason(error, true).empty());
  }
}

}  // namespace
