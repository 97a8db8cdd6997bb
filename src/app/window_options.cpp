#include "app/window_options.h"

#include "app/capture_options.h"
#include "capture/format_rules.h"
#include "core/german_text.h"

namespace {
bool IsJob(std::string_view name) {
  return name == "--capture" || name == "--vcd" || name == "--help" || name == "--version";
}
// "vcd, csv oder sr": the formats F12 can write with their endings.
std::string F12Formats() {
  std::vector<std::string> names;
  for (const OutputFormat* f : OutputFormats())
    if (ExportsTheWindowsCapture(*f)) names.emplace_back(f->name);
  return Listed(names);
}
}  // namespace


// The window's command line: [--port QUELLE]. Anything else is named with what it belongs to.
Result<WindowOptions> ParseWindowOptions(const std::vector<std::string_view>& args) {
  WindowOptions window;
  bool formatGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const size_t equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    if (name == "--port") {
      if (window.port) return UsageFailure("--port ist zweimal angegeben");
      std::string_view value;
      if (equals != std::string_view::npos) value = arg.substr(equals + 1);
      else if (i + 1 < args.size()) value = args[++i];
      LPT_TRY(CheckPortOption(value));
      window.port = std::string(value);
    } else if (name == "--format") {
      // What F12 writes: a format that holds the window's capture as it is.
      if (formatGiven) return UsageFailure("--format ist zweimal angegeben");
      formatGiven = true;
      std::string_view value;
      if (equals != std::string_view::npos) value = arg.substr(equals + 1);
      else if (i + 1 < args.size()) value = args[++i];
      const OutputFormat* format = FormatNamed(value);
      if (!format || !ExportsTheWindowsCapture(*format))
        return UsageFailure("--format: " + Quoted(value) + " ist kein Format für F12 (" + F12Formats() + ")");
      window.exportFormat = format;
    } else if (IsJob(name)) {
      return UsageFailure(name + " gehört an den Anfang (lptanalyzer " + name + " …)");
    } else if (IsCaptureOption(name)) {
      // An option of a job given before the job: say whose it is.
      return UsageFailure(name + " gehört zu --capture (lptanalyzer --capture AUSGABE " + name + " …)");
    } else if (name == "--period" || name == "--period-us") {
      return UsageFailure(name + " gehört zu --vcd (lptanalyzer --vcd AUFZEICHNUNG " + name + " …)");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageFailure("unbekannte Option " + Quoted(arg));
    } else {
      return UsageFailure("unerwartetes Argument " + Quoted(arg));
    }
  }
  return window;
}

