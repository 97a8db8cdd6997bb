#pragma once
// The output of a command-line job (--vcd, --capture) through OutputTarget, with the German
// message for everything that can go wrong with it.
#include <optional>
#include <ostream>
#include <string>

#include "files/output_target.h"

// Opens the output; on failure prints "lptanalyzer: NAME: …" to `err` and returns nothing.
// `interrupted` is set when the wait for a FIFO's reader was ended by an interrupt.
std::optional<OutputTarget> OpenCommandOutput(const std::string& name, const std::optional<FileIdentity>& input,
                                              std::ostream& err, bool& interrupted);
// "NAME: kann nicht geschrieben werden: Datenträger voll", for a failed write or commit.
std::string WriteFailureText(const std::string& name, int error);
// The name as messages show it: "die Standardausgabe" for "-".
std::string OutputName(const std::string& name);
