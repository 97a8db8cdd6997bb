/*
 * Decides between the window and a job on the terminal. RunCommandLineOn looks at the first
 * argument: a job's name hands the remaining arguments to that job, and anything else must parse
 * as window options. The two RunCommandLine overloads only settle the streams and whether progress
 * may be shown.
 */
#include "app/command_line.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "app/capture_command.h"
#include "app/command_output.h"
#include "app/help_text.h"
#include "app/vcd_command.h"
#include "core/german_text.h"

std::optional<int> RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                  WindowOptions* window) {
  return RunCommandLineOn(argc, argv, out, err, false, window);
}

std::optional<int> RunCommandLineOn(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                    bool progressOnTerminal, WindowOptions* window) {
  if (argc <= 1) return std::nullopt;
  const std::string_view command = argv[1];
  std::vector<std::string_view> rest(argv + 2, argv + argc);
  if (command == "--help" || command == "--version") {
    if (!rest.empty()) return TellFailure(err, UsageFailure(Quoted(command) + " erwartet keine weiteren Argumente"));
    if (command == "--help")
      out << HelpText();
    else
      out << VersionText();
    return 0;
  }
  if (command == "--vcd") return RunVcdCommand(rest, out, err);
  if (command == "--capture") return RunCaptureCommand(rest, out, err, progressOnTerminal);
  // Starts at argv[1] instead of `rest`, since the first argument is itself an option here.
  // `window` is written only on success.
  const Result<WindowOptions> options = ParseWindowOptions({argv + 1, argv + argc});
  if (!options) return TellFailure(err, options.WhatFailed());
  if (window) *window = *options;
  return std::nullopt;
}

std::optional<int> RunCommandLine(int argc, const char* const* argv, WindowOptions& window) {
  const std::optional<int> status =
      RunCommandLineOn(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, &window);
  // Buffered output is written out before the caller goes on with the status.
  std::cout.flush();
  return status;
}
