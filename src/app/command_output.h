#pragma once
// What a command-line job (--vcd, --capture) says when something fails, and the status it ends
// with.
#include <ostream>
#include <string>

#include "core/failure.h"

// Where to read how the command line goes, after a message about a wrong one.
constexpr const char* kHelpHint = "Hilfe: lptanalyzer --help\n";

// Prints "lptanalyzer: TEXT" (core/failure_text.h) and returns the exit status: 2 with the hint to
// the help for a wrong command line (UsageFailure), 128 + n when the stop signal n ended the wait
// for a FIFO's reader or for the port, else 1.
int TellFailure(std::ostream& err, const Failure& failure);

// The start of the closing message of a job that wrote its output: "x.vcd geschrieben", or for
// "-" "auf die Standardausgabe geschrieben".
std::string WrittenText(const std::string& output);
