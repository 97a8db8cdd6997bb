#pragma once
// The window's command line: lptanalyzer [--port SOURCE] [--format NAME]. Anything else, an option of a job given
// before the job above all, is refused with what it belongs to.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/output_format.h"
#include "core/failure.h"

// What the window takes from the command line: the source, instead of LPTANALYZER_PORT.
struct WindowOptions {
  std::optional<std::string> port;
  const OutputFormat* exportFormat = &DefaultFormat();  // what F12 writes (--format)
};

// The arguments after the program's name, or the usage failure that says what is wrong.
Result<WindowOptions> ParseWindowOptions(const std::vector<std::string_view>& args);
