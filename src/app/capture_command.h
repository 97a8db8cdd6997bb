#pragma once
// lptanalyzer --capture OUTPUT [options]: a capture of the port without a window (and without
// SDL), in any of the output formats (a dump, a recording, a table, a sigrok session), streamed as
// it is sampled (see capture_options.h for the command line, capture/stream_capture.h for the
// capture, capture/format_rules.h for what each format keeps and refuses).
#include <ostream>
#include <string_view>
#include <vector>

#include "app/exit_status.h"

// `progressOnTerminal`: err is a terminal, and the progress line may be shown there.
int RunCaptureCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err,
                      bool progressOnTerminal);
