#pragma once
// The program's command line: without arguments (or with --port alone) the analyser starts in its
// window; with a job it does the job on the terminal and ends, without opening a window.
//   lptanalyzer [--port SOURCE]                                        the window
//   lptanalyzer --vcd RECORDING [OUT] [--period TIME | --period-us N]   a recording as a Value Change Dump
//   lptanalyzer --capture OUT [options]                                a capture without a window
//   lptanalyzer --help | --version
// Texts are German, UTF-8 for the terminal.
#include <optional>
#include <ostream>

#include "app/window_options.h"

// Returns no status when the analyser is to start (no arguments, or only the window's), with its
// options in `window` when given; otherwise does the job, prints to `out` and `err`, and returns
// the exit status.
std::optional<int> RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                  WindowOptions* window = nullptr);
// The same with the progress line of a capture allowed on `err` (a terminal).
std::optional<int> RunCommandLineOn(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                    bool progressOnTerminal, WindowOptions* window = nullptr);
// The same on the process's standard output and error.
std::optional<int> RunCommandLine(int argc, const char* const* argv, WindowOptions& window);
