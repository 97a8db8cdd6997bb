#pragma once
// The command line of a capture without a window:
//   lptanalyzer --capture OUTPUT [--port QUELLE] [--lines all|LEITUNG[,…]]
//               [--samples N | --time ZEIT | --continuous]
//               [--trigger BEDINGUNG[,…] [--pretrigger N] [--timeout ZEIT]] [--format NAME]
//               [--samplerate RATE] [--quiet]
// Values follow their option as the next argument or after "=". Counts take k (1,000) and
// M (1,000,000). OUTPUT "-" is the standard output; a name chooses the format by its ending (any
// case; none: the first format of the list, capture/output_format.h); --format overrides.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/output_format.h"
#include "capture/stream_capture.h"
#include "capture/trigger_condition.h"
#include "core/capture_layout.h"
#include "core/duration.h"
#include "core/line_selection.h"

// The samples of a capture when neither a count nor a time is given: the window's capture.
constexpr uint64_t kDefaultCaptureSamples = kSampleCount;
// The most samples kept from before the trigger (they are held in memory while it waits).
constexpr uint64_t kLongestPretrigger = 16000000;
// The longest --time and --timeout.
constexpr Duration kLongestCaptureTime = Duration::Seconds(100LL * 24 * 3600);

struct CaptureOptions {
  std::string output;
  std::optional<std::string> port;    // the LPTANALYZER_PORT value to use instead of the setting
  // The capture as the stream takes it: its lines and limits (--samples, the default when neither
  // a time nor --continuous is given; --time; --trigger, --pretrigger, --timeout).
  StreamCaptureSettings capture;
  bool continuous = false;            // until interrupted
  std::string triggerText;            // as given, for messages
  const OutputFormat* format = &DefaultFormat();
  FormatChoices choices;              // --samplerate, --timescale
  bool quiet = false;
};

// "all" or names of the port's lines ("d0,d1,nstrobe"), or the usage failure that says what is wrong.
Result<LineSelection> ParseLines(std::string_view text);

// "100", "64896", "10k", "100M": a whole number of 1 or more (0 allowed when `zeroAllowed`).
std::optional<uint64_t> ParseSampleCount(std::string_view text, bool zeroAllowed = false);

// "730k", "1M", "500kHz", "2000000": a rate of 1 Hz to 1 GHz, in Hz.
std::optional<uint64_t> ParseSampleRate(std::string_view text);

// The value of --samplerate or --timescale into `choices`, or the usage failure that says what is
// wrong with it. The --vcd command takes them as well.
Result<void> ParseFormatChoice(std::string_view name, std::string_view value, FormatChoices& choices);

// Whether the value of --port (the capture's and the window's) names a source; the usage failure
// that says what is wrong where it does not.
Result<void> CheckPortOption(std::string_view value);

// "vcd|log": the values of --format, as the help and the messages show them.
std::string FormatChoice();

// Whether `name` (without "=VALUE") is one of the options after "--capture".
bool IsCaptureOption(std::string_view name);

// The options after "--capture", or the usage failure for a wrong command line.
Result<CaptureOptions> ParseCaptureOptions(const std::vector<std::string_view>& args);
