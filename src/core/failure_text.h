#pragma once
// Every failure told in German, made here alone, in UTF-8: for the terminal and the window's title
// as they are; converted to code page 437 only where a text reaches the emulated screen.
#include <string>

#include "core/failure.h"

// The reason for a failed operation (errno): the reasons a user meets have German texts of their
// own, whatever the locale; any other is named by its number and the system's name for it
// ("Systemfehler 121 (EREMOTEIO)").
std::string ErrorReason(int error);
// The same for a file: `writing`, the failure came from creating or writing it, where a missing
// entry can only be the directory.
std::string FileErrorReason(int error, bool writing);

// The whole message, naming its subject:
//   "Druckerport /dev/parport0 lässt sich nicht öffnen: nicht vorhanden"
//   "Lesefehler Druckerport /dev/parport0: Ein-/Ausgabefehler"
//   "out.vcd: kann nicht geschrieben werden: Datenträger voll"
//   "die Standardausgabe: der Leser hat die Ausgabe geschlossen"
//   "rec.log: Datei nicht gefunden"
//   "Das Fenster lässt sich nicht öffnen: Bildschirm :99 antwortet nicht"
//   "Abtasten ohne Echtzeit-Priorität, Lücken möglich; Abhilfe: usermod -aG lp NAME, rtprio für lp
//    (man lptanalyzer, REAL-TIME PRIORITY)": what the sampling runs without (GrantRealtime,
//    LockMemory), why where that is not the usual lack of rights, the fix in a few words, and where
//    to read more
std::string FailureText(const Failure& failure);
// The reason alone, for a message that names the subject in its own words
// ("lpt-….vcd nicht geschrieben: Datenträger voll").
std::string FailureReason(const Failure& failure);

// Why a source the user did not choose runs: "Druckerport /dev/parport0 lässt sich nicht öffnen:
// nicht vorhanden; Eingang ist der Signalgenerator".
std::string PassedOverText(const Failure& whyNotThePort, const std::string& sourceName);

// An output as messages name it: "die Standardausgabe" for "-".
std::string OutputName(const std::string& name);
// What a port setting may be, for the messages about one that names no source.
std::string PortSettingForms();
// The window's display server went away while the program ran: "Bildschirm :0 antwortet nicht mehr"
// (the one that does not answer at the start: FailureText of OpenWindow).
std::string DisplayLostText(const std::string& display);
