// Failures told in German: the reasons for a failed file operation, and the whole message for
// each kind of failure, as the terminal and the window's title give them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/failure_text.h"

namespace {

// Every reason a user meets has German words of its own, for a device and for a file being read
// or written; under the C locale the system's would be English.
TEST(ErrorReason, TheReasonsAUserMeetsAreGermanWhateverTheLocale) {
  // One errno can need three wordings, because the same number means different things to the user.
  // ENOENT on a device says it is absent and on a file being read that the file was not found, but
  // creating a file does not need it to exist, so there the directory is what is missing. EPERM on
  // a file reads like EACCES, while elsewhere it keeps its own words. Where the three columns are
  // equal, the use makes no difference to the text.
  const struct {
    int error;
    const char* any;      // a device's, or no file's
    const char* reading;  // a file being read
    const char* writing;  // a file being created or written
  } cases[] = {
      {ENOENT, "nicht vorhanden", "Datei nicht gefunden", "Verzeichnis nicht gefunden"},
      {EACCES, "Zugriff verweigert", "Zugriff verweigert", "Zugriff verweigert"},
      {EPERM, "nicht erlaubt", "Zugriff verweigert", "Zugriff verweigert"},
      {EBUSY, "Gerät oder Ressource belegt", "Datei belegt", "Datei belegt"},
      {ENXIO, "Gerät oder Adresse nicht vorhanden", "keine gewöhnliche Datei", "keine gewöhnliche Datei"},
      {ENODEV, "Gerät nicht vorhanden", "Gerät nicht vorhanden", "Gerät nicht vorhanden"},
      {EIO, "Ein-/Ausgabefehler", "Ein-/Ausgabefehler", "Ein-/Ausgabefehler"},
      {ENOSPC, "Datenträger voll", "Datenträger voll", "Datenträger voll"},
      {EROFS, "Dateisystem ist schreibgeschützt", "Dateisystem ist schreibgeschützt",
       "Dateisystem ist schreibgeschützt"},
      {EDQUOT, "Datenträger voll (Kontingent erschöpft)", "Datenträger voll (Kontingent erschöpft)",
       "Datenträger voll (Kontingent erschöpft)"},
      {EFBIG, "Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)",
       "Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)",
       "Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)"},
      {EISDIR, "ist ein Verzeichnis", "ist ein Verzeichnis", "ist ein Verzeichnis"},
      {ENOTDIR, "ein Teil des Pfades ist kein Verzeichnis", "ein Teil des Pfades ist kein Verzeichnis",
       "ein Teil des Pfades ist kein Verzeichnis"},
      {EINTR, "durch ein Signal unterbrochen", "durch ein Signal unterbrochen", "durch ein Signal unterbrochen"},
      {EPIPE, "der Leser hat die Ausgabe geschlossen", "der Leser hat die Ausgabe geschlossen",
       "der Leser hat die Ausgabe geschlossen"},
      {ENAMETOOLONG, "Name zu lang", "Name zu lang", "Name zu lang"},
      {ENOMEM, "zu wenig Speicher", "zu wenig Speicher", "zu wenig Speicher"},
      // ioperm where the kernel has no port I/O (a container, another architecture), a device
      // that does not answer in time, a thread the system cannot start now.
      {ENOSYS, "vom System nicht unterstützt", "vom System nicht unterstützt", "vom System nicht unterstützt"},
      {ETIMEDOUT, "Zeitüberschreitung", "Zeitüberschreitung", "Zeitüberschreitung"},
      {EAGAIN, "vorübergehend nicht verfügbar", "vorübergehend nicht verfügbar", "vorübergehend nicht verfügbar"},
      {EINVAL, "ungültiges Argument", "ungültiges Argument", "ungültiges Argument"},
      {EXDEV, "auf einem anderen Dateisystem", "auf einem anderen Dateisystem", "auf einem anderen Dateisystem"},
  };
  for (const auto& c : cases) {
    // The comparisons below print only the texts, so the trace adds the system's name for the
    // error to tell which row failed.
    SCOPED_TRACE(std::strerror(c.error));
    EXPECT_EQ(ErrorReason(c.error), c.any);
    // The second argument says whether the file was being written: false selects the reading
    // column, true the writing column.
    EXPECT_EQ(FileErrorReason(c.error, false), c.reading);
    EXPECT_EQ(FileErrorReason(c.error, true), c.writing);
    // A program starts in the C locale, where strerror answers in English. A fallback to strerror
    // inside ErrorReason would therefore make both sides equal and fail here, even if somebody had
    // copied the English text into the table.
    EXPECT_NE(ErrorReason(c.error), std::strerror(c.error)) << "the test runs in the C locale: the system's text";
  }
}

// A rarer reason is no English text of the system's either: its number, and the system's name for
// it where it has one.
TEST(ErrorReason, AnyOtherReasonIsNamedByItsNumber) {
  // The expected numbers 121 and 67 are Linux errno values and are written out, so the table
  // depends on the platform. 9999 is no errno the system knows; it has no symbolic name, and the
  // parentheses are dropped with it rather than left empty.
  const struct {
    int error;
    const char* text;
  } cases[] = {{EREMOTEIO, "Systemfehler 121 (EREMOTEIO)"}, {ENOLINK, "Systemfehler 67 (ENOLINK)"},
               {9999, "Systemfehler 9999"}};
  for (const auto& c : cases) {
    // The wording for a file falls back to the same text as the general one, whether reading or
    // writing, so a rare error looks alike wherever it occurs.
    EXPECT_EQ(ErrorReason(c.error), c.text);
    EXPECT_EQ(FileErrorReason(c.error, true), c.text);
    EXPECT_EQ(FileErrorReason(c.error, false), c.text);
  }
}

// The operation chooses the sentence and the errno fills in the reason. ENOENT shows both at work:
// opening a port uses the device's words, reading a file says the file was not found, and opening
// an output says the directory was not found. EINTR likewise reads as giving up the wait for a
// port, giving up the wait for a reader, or a plain interrupted write, depending on the operation.
TEST(FailureText, EachKindOfFailureIsToldWithItsSubject) {
  // The fields of a failure are operation, error, subject and an optional detail, which is empty
  // where a row leaves it out. What the detail means depends on the operation: for OpenPort it is
  // the command that helps, for WaitForPort the holder of the port, and for OpenWindow a second
  // display or the window system's own words. A holder "ppdev0" is told as another program, "lp"
  // as the printer driver, "plip0" by its bare name, and with no holder the message ends after
  // "belegt". The subject "-" is written out as the standard output.
  const struct {
    Failure failure;
    std::string text;
  } cases[] = {
      {{Operation::ChoosePort, EINVAL, "parport"},
       "Unbekannte Eingabequelle LPTANALYZER_PORT=\"parport\" (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, "
       "/dev/parportN, io:0xADRESSE)"},
      {{Operation::ChoosePort, ERANGE, "sim:2s"},
       "LPTANALYZER_PORT=\"sim:2s\": der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)"},
      {{Operation::OpenPort, EACCES, "Druckerport /dev/parport0"},
       "Druckerport /dev/parport0 lässt sich nicht öffnen: Zugriff verweigert"},
      {{Operation::ClaimPort, EBUSY, "Druckerport /dev/parport0"},
       "Druckerport /dev/parport0 lässt sich nicht belegen: Gerät oder Ressource belegt"},
      {{Operation::OpenPort, EACCES, "Druckerport /dev/parport0", "usermod -aG lp anna"},
       "Druckerport /dev/parport0 lässt sich nicht öffnen: Zugriff verweigert; Abhilfe: als root „usermod -aG lp anna“, "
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
      {{Operation::OpenPort, ENOENT, "Druckerport /dev/parport0"}, "Druckerport /dev/parport0 lässt sich nicht öffnen: nicht vorhanden"},
      {{Operation::OpenPort, EPERM, "Druckerport io:0x379"}, "Druckerport io:0x379 lässt sich nicht öffnen: nicht erlaubt"},
      {{Operation::ReadPort, EIO, "Druckerport /dev/parport0"}, "Lesefehler Druckerport /dev/parport0: Ein-/Ausgabefehler"},
      {{Operation::ReadPort, ENODEV, "Druckerport /dev/parport0"}, "Lesefehler Druckerport /dev/parport0: Gerät nicht vorhanden"},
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
      {{Operation::OpenOutput, refusal::kNoNewFilesHere, "/proc/version"},
       "/proc/version: kann nicht geschrieben werden: in diesem Verzeichnis legt das System keine Dateien an (wie in "
       "/proc und /sys)"},
      {{Operation::WriteOutput, EFBIG, "big.vcd"}, "big.vcd: kann nicht geschrieben werden: Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)"},
      {{Operation::WriteOutput, EPIPE, "-"}, "die Standardausgabe: der Leser hat die Ausgabe geschlossen"},
      {{Operation::WriteOutput, EINTR, "-"}, "die Standardausgabe: kann nicht geschrieben werden: durch ein Signal unterbrochen"},
      {{Operation::SyncDirectory, EIO, "out.vcd"}, "out.vcd: kann nicht geschrieben werden: Ein-/Ausgabefehler"},
      {{Operation::StartSampling, EAGAIN, {}},
       "der Abtast-Thread lässt sich nicht starten: vorübergehend nicht verfügbar"},
      {{Operation::OpenWindow, refusal::kNoDisplayNamed, {}},
       "Das Fenster lässt sich nicht öffnen: kein Bildschirm (DISPLAY oder WAYLAND_DISPLAY fehlt)"},
      {{Operation::OpenWindow, refusal::kDisplayNotAnswering, ":99"},
       "Das Fenster lässt sich nicht öffnen: Bildschirm :99 antwortet nicht"},
      {{Operation::OpenWindow, refusal::kDisplayNotAnswering, ":99", "wayland-9"},
       "Das Fenster lässt sich nicht öffnen: Bildschirm :99 und wayland-9 antworten nicht"},
      {{Operation::OpenWindow, refusal::kWindowSystemRefused, {}, "No available video device"},
       "Das Fenster lässt sich nicht öffnen: No available video device"},
  };
  // The subject labels a mismatch; rows without a subject are recognised by the expected text that
  // the comparison prints.
  for (const auto& c : cases) EXPECT_EQ(FailureText(c.failure), c.text) << c.failure.subject;
}

// What the sampling runs without, in one short line: why where it is not the usual lack of rights,
// the fix in a few words where there is one, and where to read more.
TEST(FailureText, WhatTheSamplingThreadsWereNotGrantedIsOneLineWithTheFix) {
  // Every expected line ends with this pointer to the manual, including the one that has no remedy
  // to offer.
  const std::string more = " (man lptanalyzer, REAL-TIME PRIORITY)";
  // The parentheses hold the cause and vanish when it is the usual one: a plain EPERM goes
  // straight on to the possible gaps. For RealtimeKit the D-Bus error name in the detail decides
  // the wording: ServiceUnknown, NoServer and NameHasNoOwner mean it is absent, AccessDenied that
  // it refused, and with an empty detail it is not mentioned at all. EAGAIN for the priority
  // offers no remedy, while EAGAIN for locked memory keeps the one about memlock. ENOMEM and EPERM
  // for locked memory give the same line.
  const struct {
    Failure failure;
    std::string text;
  } cases[] = {
      {{Operation::GrantRealtime, EPERM, {}},
       "Abtasten ohne Echtzeit-Priorität, Lücken möglich; Abhilfe: usermod -aG lp NAME, rtprio für lp" + more},
      {{Operation::GrantRealtime, refusal::kRefusedDespiteTheRight, {}},
       "Abtasten ohne Echtzeit-Priorität (trotz CAP_SYS_NICE verweigert), Lücken möglich; Abhilfe: "
       "Echtzeit-Laufzeit für die cgroup" + more},
      {{Operation::GrantRealtime, refusal::kOnlyOneProcessor, {}},
       "Abtasten ohne Echtzeit-Priorität (nur ein Prozessor frei), Lücken möglich; Abhilfe: zwei Prozessoren "
       "zulassen" + more},
      {{Operation::GrantRealtime, refusal::kProcessorsTaken, {}},
       "Abtasten ohne Echtzeit-Priorität (die zwei Prozessoren belegt ein anderer Analysator), Lücken möglich; "
       "Abhilfe: eine Aufnahme nach der anderen" + more},
      {{Operation::GrantRealtime, EAGAIN, {}},
       "Abtasten ohne Echtzeit-Priorität (vorübergehend nicht verfügbar), Lücken möglich" + more},
      // A user without rights of their own: the step of the set-up that is missing, and what
      // RealtimeKit answered (by the D-Bus error's name: not there, or refused).
      {{Operation::GrantRealtime, refusal::kJoinGroupAndLimit, {}, "org.freedesktop.DBus.Error.ServiceUnknown"},
       "Abtasten ohne Echtzeit-Priorität (RealtimeKit fehlt, nicht in der Gruppe lp), Lücken möglich; Abhilfe: "
       "usermod -aG lp NAME, rtprio für lp" + more},
      {{Operation::GrantRealtime, refusal::kJoinGroup, {}, "org.freedesktop.DBus.Error.NoServer"},
       "Abtasten ohne Echtzeit-Priorität (RealtimeKit fehlt, nicht in der Gruppe lp), Lücken möglich; Abhilfe: "
       "usermod -aG lp NAME, neu anmelden" + more},
      {{Operation::GrantRealtime, refusal::kWriteLimits, {}, "org.freedesktop.DBus.Error.AccessDenied"},
       "Abtasten ohne Echtzeit-Priorität (RealtimeKit verweigert, keine rtprio-Grenze für lp in "
       "/etc/security/limits.d), Lücken möglich; Abhilfe: rtprio für lp, neu anmelden" + more},
      {{Operation::GrantRealtime, refusal::kLogInAgain, {}, "org.freedesktop.DBus.Error.NameHasNoOwner"},
       "Abtasten ohne Echtzeit-Priorität (RealtimeKit fehlt, rtprio 0 in dieser Sitzung), Lücken möglich; "
       "Abhilfe: neu anmelden" + more},
      {{Operation::GrantRealtime, refusal::kLogInAgain, {}},
       "Abtasten ohne Echtzeit-Priorität (rtprio 0 in dieser Sitzung), Lücken möglich; Abhilfe: neu anmelden" + more},
      {{Operation::LockMemory, ENOMEM, {}},
       "Abtasten ohne gesperrten Speicher, Lücken möglich; Abhilfe: usermod -aG lp NAME, memlock für lp" + more},
      {{Operation::LockMemory, EPERM, {}},
       "Abtasten ohne gesperrten Speicher, Lücken möglich; Abhilfe: usermod -aG lp NAME, memlock für lp" + more},
      {{Operation::LockMemory, EAGAIN, {}},
       "Abtasten ohne gesperrten Speicher (vorübergehend nicht verfügbar), Lücken möglich; Abhilfe: usermod -aG lp "
       "NAME, memlock für lp" + more},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureText(c.failure), c.text) << c.failure.error;
    // Equality already covers this for the present texts. The separate check keeps the one-line
    // rule in force should an expected text ever be edited to contain a line break.
    EXPECT_EQ(FailureText(c.failure).find('\n'), std::string::npos);
  }
}

// FailureReason gives the part after the subject, for a place that names the subject itself. A
// full disk is "Datenträger voll" here, where FailureText would put the file name and "kann nicht
// geschrieben werden" in front. A failed directory sync and a failed port read come out alike,
// since only the errno is left to tell.
TEST(FailureText, TheReasonAloneLeavesTheSubjectToTheMessage) {
  EXPECT_EQ(FailureReason({Operation::WriteOutput, ENOSPC, "lpt-1.vcd"}), "Datenträger voll");
  EXPECT_EQ(FailureReason({Operation::SyncDirectory, EIO, "lpt-1.vcd"}), "Ein-/Ausgabefehler");
  EXPECT_EQ(FailureReason({Operation::ReadPort, EIO, "Druckerport /dev/parport0"}), "Ein-/Ausgabefehler");
  // For a rejected port setting the reason still quotes the value, because the value itself is
  // what is wrong. The name LPTANALYZER_PORT is left out, so the sentence also fits a value given
  // by --port.
  EXPECT_EQ(FailureReason({Operation::ChoosePort, EINVAL, "foo"}),
            "„foo“ ist keine Eingabequelle (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, io:0xADRESSE)");
  EXPECT_EQ(FailureReason({Operation::ChoosePort, ERANGE, "sim:2s"}),
            "„sim:2s“: der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)");
  // Only the name "-" is translated; other names pass through unchanged. The messages for a failed
  // write to "-" begin with the same words.
  EXPECT_EQ(OutputName("-"), "die Standardausgabe");
  EXPECT_EQ(OutputName("x.vcd"), "x.vcd");
}

// io: at a port's control register or the address above it names the port's base and the two
// settings that would read it, in the words of LPTANALYZER_PORT and of --port.
TEST(FailureText, AnIoAddressThatIsNoPortNamesItsBase) {
  // The base is the address with its lowest three bits cleared: 37Ah and 37Bh both give 378h, and
  // D012h gives D010h. An offset of 2 is the control register and an offset of 3 is no register of
  // the port, which is why the two get different sentences. The suggested status register is the
  // base plus 1, so 379h for the first row. The setting is repeated as typed, "0x37a" in lower
  // case, while the message takes its own addresses from the upper-case detail.
  const struct {
    const char* setting;
    const char* address;  // as the setting's parser hands it on, in hexadecimal
    const char* reason;
  } cases[] = {
      {"io:0x37a", "37A", "37Ah ist das Steuerregister des Druckerports mit der Basis 378h; io: nimmt die Basis (io:0x378) "
                   "oder das Statusregister (io:0x379)"},
      {"io:0x37B", "37B", "37Bh liegt 3 über der Basis 378h eines Druckerports und ist keines seiner Register; io: nimmt "
                   "die Basis (io:0x378) oder das Statusregister (io:0x379)"},
      {"io:0x27a", "27A", "27Ah ist das Steuerregister des Druckerports mit der Basis 278h; io: nimmt die Basis "
                          "(io:0x278) oder das Statusregister (io:0x279)"},
      {"io:0xD012", "D012", "D012h ist das Steuerregister des Druckerports mit der Basis D010h; io: nimmt die Basis "
                            "(io:0xD010) oder das Statusregister (io:0xD011)"},
      {"io:0xD013", "D013", "D013h liegt 3 über der Basis D010h eines Druckerports und ist keines seiner Register; io: "
                            "nimmt die Basis (io:0xD010) oder das Statusregister (io:0xD011)"},
  };
  for (const auto& c : cases) {
    // One refusal code serves both kinds of row, so the wording can only come from the address in
    // the detail.
    const Failure failure{Operation::ChoosePort, refusal::kNotAPortAddress, c.setting, c.address};
    // The full message names the environment variable and the reason alone puts the value in
    // German quotation marks. What follows the colon must be identical in both.
    EXPECT_EQ(FailureText(failure), std::string("LPTANALYZER_PORT=\"") + c.setting + "\": " + c.reason);
    EXPECT_EQ(FailureReason(failure), std::string("„") + c.setting + "“: " + c.reason);
  }
}

// io: where no port can be, and an address without its 0x: what io: takes, in both words.
TEST(FailureText, AnIoAddressWhereNoPortCanBeSaysWhichAddressesAre) {
  // This list explains why 0x3F8 is refused although it is a multiple of 8: it is below 0x1000 and
  // is not one of the three fixed bases named first.
  const std::string bases =
      "io: nimmt 0x378, 0x278, 0x3BC oder die Basis einer PCI- oder PCIe-Karte (ein Vielfaches von 8 ab 0x1000, wie "
      "lspci -v sie nennt)";
  // Without its prefix, 888 could be decimal, which is 378h and a valid base, or the hexadecimal
  // address 888h. The message therefore asks for the 0x instead of picking a reading.
  const std::string withoutHex = "die Adresse braucht ihr 0x (hexadezimal, wie io:0x378); ohne ist sie mehrdeutig";
  // The refusal code selects between the two explanations. kNotAPortBase needs the address, since
  // its sentence names it with an h appended, as in "3F8h"; kPortAddressNotHex comes with an empty
  // detail, and its sentence names no address of its own.
  const struct {
    const char* setting;
    int refusal;
    const char* address;  // the failure's detail: the address in hexadecimal, where one was read
    std::string reason;
  } cases[] = {
      {"io:0x1", refusal::kNotAPortBase, "1", "an 1h liegt kein Druckerport; " + bases},
      {"io:0x3F8", refusal::kNotAPortBase, "3F8", "an 3F8h liegt kein Druckerport; " + bases},
      {"io:888", refusal::kPortAddressNotHex, "", withoutHex},
  };
  for (const auto& c : cases) {
    const Failure failure{Operation::ChoosePort, c.refusal, c.setting, c.address};
    // As for the control register, both functions must give the same explanation and differ only
    // in how they introduce the setting.
    EXPECT_EQ(FailureText(failure), std::string("LPTANALYZER_PORT=\"") + c.setting + "\": " + c.reason);
    EXPECT_EQ(FailureReason(failure), std::string("„") + c.setting + "“: " + c.reason);
  }
}

}  // namespace
