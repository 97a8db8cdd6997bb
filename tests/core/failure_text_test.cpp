// Failures told in German: the reasons for a failed file operation, and the whole message for
// each kind of failure, as the terminal and the window's title give them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/failure_text.h"

namespace {

struct ReasonCase {
  int error;
  bool writing;
  const char* expected;
};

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
  for (const ReasonCase& c : cases)
    EXPECT_EQ(FileErrorReason(c.error, c.writing), c.expected) << std::strerror(c.error);
}

TEST(FileErrorReason, AnyOtherReasonIsTheSystemsOwnText) {
  for (const int error : {EXDEV, ETXTBSY, EMLINK}) {
    EXPECT_EQ(FileErrorReason(error, true), std::strerror(error));
    EXPECT_FALSE(FileErrorReason(error, true).empty());
  }
}

TEST(FailureText, EachKindOfFailureIsToldWithItsSubject) {
  const struct {
    Failure failure;
    const char* text;
  } cases[] = {
      {{Operation::ChoosePort, EINVAL, "parport"},
       "Unbekannte Eingabequelle LPTANALYZER_PORT=\"parport\" (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, "
       "/dev/parportN, io:0xADRESSE)"},
      {{Operation::ChoosePort, ERANGE, "sim:2s"},
       "LPTANALYZER_PORT=\"sim:2s\": der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)"},
      {{Operation::OpenPort, EACCES, "Druckerport /dev/parport0"},
       "Druckerport /dev/parport0 lässt sich nicht öffnen: Permission denied"},
      {{Operation::ClaimPort, EBUSY, "Druckerport /dev/parport0"},
       "Druckerport /dev/parport0 lässt sich nicht belegen: Device or resource busy"},
      {{Operation::OpenPort, EACCES, "Druckerport /dev/parport0", "usermod -aG lp anna"},
       "Druckerport /dev/parport0 lässt sich nicht öffnen: Permission denied; Abhilfe: als root „usermod -aG lp anna“, "
       "dann neu anmelden"},
      {{Operation::WaitForPort, EBUSY, "Druckerport /dev/parport0", "ppdev0"},
       "Druckerport /dev/parport0 ist belegt: ein anderes Programm hält ihn (ppdev0)"},
      {{Operation::WaitForPort, EBUSY, "Druckerport /dev/parport1", "lp"},
       "Druckerport /dev/parport1 ist belegt: der Druckertreiber lp hält ihn"},
      {{Operation::WaitForPort, EBUSY, "Druckerport /dev/parport0", "plip0"},
       "Druckerport /dev/parport0 ist belegt: plip0 hält ihn"},
      {{Operation::WaitForPort, EBUSY, "Druckerport /dev/parport0"}, "Druckerport /dev/parport0 ist belegt"},
      {{Operation::WaitForPort, EINTR, "Druckerport /dev/parport0"},
       "Druckerport /dev/parport0: abgebrochen, während auf die Freigabe gewartet wurde"},
      {{Operation::ReadPort, EIO, "Druckerport /dev/parport0"}, "Lesefehler Druckerport /dev/parport0: Input/output error"},
      {{Operation::ReadFile, ENOENT, "rec.log"}, "rec.log: Datei nicht gefunden"},
      {{Operation::ReadFile, EACCES, "rec.log"}, "rec.log: kann nicht gelesen werden: Zugriff verweigert"},
      {{Operation::ReadFile, refusal::kNotARegularFile, "pipe.log"},
       "pipe.log: ist keine gewöhnliche Datei (eine FIFO, ein Gerät oder ein Socket)"},
      {{Operation::OpenOutput, ENOENT, "nodir/e.vcd"}, "nodir/e.vcd: kann nicht geschrieben werden: Verzeichnis nicht gefunden"},
      {{Operation::OpenOutput, EISDIR, "taken.vcd"}, "taken.vcd: kann nicht geschrieben werden: ist ein Verzeichnis"},
      {{Operation::OpenOutput, EINTR, "pipe"}, "pipe: abgebrochen, während auf einen Leser gewartet wurde"},
      {{Operation::OpenOutput, refusal::kSameAsInput, "rec.log"}, "rec.log: ist die Eingabe selbst; sie wird nicht überschrieben"},
      {{Operation::OpenOutput, refusal::kBlockDevice, "/dev/sda"},
       "/dev/sda: ist ein Blockgerät; geschrieben wird in Dateien, FIFOs und zeichenorientierte Geräte"},
      {{Operation::OpenOutput, refusal::kSocket, "sock"},
       "sock: ist ein Socket; geschrieben wird in Dateien, FIFOs und zeichenorientierte Geräte"},
      {{Operation::WriteOutput, EFBIG, "big.vcd"}, "big.vcd: kann nicht geschrieben werden: Datenträger voll"},
      {{Operation::WriteOutput, EPIPE, "-"}, "die Standardausgabe: der Leser hat die Ausgabe geschlossen"},
      {{Operation::WriteOutput, EINTR, "-"}, "die Standardausgabe: kann nicht geschrieben werden: Interrupted system call"},
      {{Operation::SyncDirectory, EIO, "out.vcd"}, "out.vcd: kann nicht geschrieben werden: Ein-/Ausgabefehler"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureText(c.failure), c.text) << c.failure.subject;
}

TEST(FailureText, TheReasonAloneLeavesTheSubjectToTheMessage) {
  EXPECT_EQ(FailureReason({Operation::WriteOutput, ENOSPC, "lpt-1.vcd"}), "Datenträger voll");
  EXPECT_EQ(FailureReason({Operation::SyncDirectory, EIO, "lpt-1.vcd"}), "Ein-/Ausgabefehler");
  EXPECT_EQ(FailureReason({Operation::ReadPort, EIO, "Druckerport /dev/parport0"}), "Input/output error");
  EXPECT_EQ(FailureReason({Operation::ChoosePort, EINVAL, "foo"}),
            "„foo“ ist keine Eingabequelle (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, io:0xADRESSE)");
  EXPECT_EQ(FailureReason({Operation::ChoosePort, ERANGE, "sim:2s"}),
            "„sim:2s“: der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)");
  EXPECT_EQ(OutputName("-"), "die Standardausgabe");
  EXPECT_EQ(OutputName("x.vcd"), "x.vcd");
}

}  // namespace
