#pragma once
// lptanalyzer --capture OUTPUT [options]: a capture of the port without a window (and without
// SDL), to a dump or a recording, streamed as it is sampled (see capture_options.h for the
// command line, capture/stream_capture.h for the capture).
#include <ostream>
#include <string_view>
#include <vector>

#include "app/exit_status.h"

// `progressOnTerminal`: err is a terminal, and the progress line may be shown there.
int RunCaptureCommand(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err,
                      bool progressOnTerminal);
