#include "shell/main_loop.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "acquisition/calibration.h"
#include "acquisition/capture_commands.h"
#include "display/view_navigation.h"
#include "core/program_exit.h"
#include "recording/recording_commands.h"
#include "analyzer/analyzer.h"
#include "core/port_lines.h"
#include "analyzer/screen_layout.h"
#include "shell/redraw_screen.h"

namespace {
constexpr char kEscape = 27;
constexpr double kPassPause = 0.1;
constexpr int kLiveStateRow = 28;
constexpr int kTextColumns = 80;
// While a button is held the release wait polls the driver; a short host sleep between the polls
// keeps that wait from spinning a core without delaying the reaction noticeably.
constexpr uint64_t kReleasePollNs = 1000000;


// Band of a pointer row, rounded towards minus infinity: rows 0..9 give -1.
int BandOf(int y) {
  const int d = y - kTraceTop;
  return d >= 0 ? d / kBandHeight : -((-d + kBandHeight - 1) / kBandHeight);
}

// Times are 32-bit fields; a product that leaves that range is held at its nearer end, so the
// readouts keep their sign and the loop goes on.
int32_t Saturated(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

// Time at a trace position in whole microseconds: the offset times the precise time per sample,
// rounded only here. The position times the stride stays below 2^28 in size and the view start
// below 2^31; a product past 64 bits of picoseconds is held at the end of the range.
int32_t TimeAt(const AnalyzerState& s, int64_t position) {
  return Saturated(s.timePerSample.Times(position * s.stride + s.viewStart).RoundedMicroseconds());
}
// The live state of bits 4..7. A port whose reads fail shows no value: the 0xFF of a failed read
// would read as all four lines high (the title names the fault). The rest of row 28 is blanked
// then, so that no value of an earlier pass stays beside the "*".
//
// Row 28 ends at column 80: with a long marker time (after a calibration at a slow pace, or the
// marker near the end of a capture) the readout does not run on into row 29 over the panel's
// labels. What does not fit is left out: the blanks around the value first, then the value whole,
// never a part of its digits, which would read as another value.
void PrintLiveState(Analyzer& a) {
  TextConsole& console = a.pc.console;
  if (console.cursorRow != kLiveStateRow) return;
  const int room = kTextColumns + 1 - console.cursorColumn;
  const auto port = static_cast<uint16_t>(a.state.inputPort);
  const Result<uint8_t> value = a.pc.ports.Read(port);
  const std::string number = value ? TextConsole::NumberText(*value & kScreenChannelBits) : std::string();
  const std::string digits = number.empty() ? number : number.substr(1);
  if (value && static_cast<int>(number.size()) + 1 <= room) {
    console.PrintNumber(*value & kScreenChannelBits);
  } else if (value && static_cast<int>(number.size()) <= room) {
    console.PrintText(number);
  } else if (value && static_cast<int>(digits.size()) <= room) {
    console.PrintText(digits);
  } else if (room > 0) {
    console.PrintText(TextConsole::Blanks(room));
  }
}

// Text printed on the current row only, cut at column 80 where it would not fit.
void PrintWithinRow(TextConsole& console, std::string_view text) {
  const int room = kTextColumns + 1 - console.cursorColumn;
  if (room > 0) console.PrintText(text.substr(0, static_cast<size_t>(room)));
}
}  // namespace

void ReadMouse(Analyzer& a) {
  uint16_t buttons = 0, x = 0, y = 0;
  a.pc.mouse.GetPointer(buttons, x, y);
  a.state.mouseX = static_cast<int16_t>(x);
  a.state.mouseY = static_cast<int16_t>(y);
  a.state.mouseButtons = static_cast<int16_t>(buttons);
  if (buttons == 0) return;
  // Wait for the release; the click keeps the position and buttons of the press.
  for (;;) {
    uint16_t held = 0, ignoredX = 0, ignoredY = 0;
    a.pc.mouse.GetPointer(held, ignoredX, ignoredY);
    if (held == 0) return;
    a.pc.host.SleepUntilNs(a.pc.host.NowNs() + kReleasePollNs);
  }
}

int ButtonAt(int x, int y) {
  int n = 0;
  if (x >= 0 && x < 500 && y > 409 && y < 441) n = (x + 50) / 50;
  if (x >= 0 && x < 500 && y > 440 && y < 471) n = (x + 550) / 50;
  return n;
}

std::string LabelOfButton(int n) {
  std::string_view label;
  int read = 0;
  for (const std::string_view candidate : PanelLabels) {
    label = candidate;
    ++read;
    if (read >= n || label == Label::kQuit) break;
  }
  return std::string(label);
}

void DispatchCommand(Analyzer& a) {
  using Command = void (*)(Analyzer&);
  struct Entry {
    std::string_view label;
    Command run;
  };
  // Compared in this order, byte for byte: the labels carry their blanks.
  static constexpr Entry kCommands[] = {
      {Label::kStart, ImmediateCapture},   {Label::kTrigger, TriggeredCapture},
      {Label::kSave, SaveCommand},         {Label::kLoad, LoadCommand},
      {Label::kDirectory, DirectoryCommand}, {Label::kCalibrate, CalibrateTimeBase},
      {Label::kZoomOut, DoubleStride},     {Label::kZoomIn, HalveStride},
      {Label::kDown, ScrollDown},          {Label::kUp, ScrollUp},
  };
  for (const Entry& entry : kCommands) {
    if (a.state.commandLabel == entry.label) {
      entry.run(a);
      return;
    }
  }
}

void MainLoop(Analyzer& a) {
  AnalyzerState& s = a.state;
  TextConsole& console = a.pc.console;
  for (;;) {
    ReadMouse(a);

    console.Locate(27, 65);
    console.PrintText("R");
    console.PrintText(TextConsole::NumberText(s.stride));
    console.PrintText(" S");
    console.PrintNumber(s.viewStart);

    console.Locate(28, 65);
    console.PrintText("Ma:");
    console.PrintNumber(s.markerTime);
    PrintWithinRow(console, " *");
    PrintLiveState(a);

    // Label and time as the previous pass left them; the difference may need 33 bits.
    console.Locate(29, 64);
    console.PrintText(TextConsole::Blanks(15));
    console.Locate(29, 64);
    console.PrintText(s.commandLabel);
    console.PrintText("*");
    console.PrintNumber(int64_t{s.cursorTime} - int64_t{s.markerTime});

    console.Pause(kPassPause);

    // One key per pass; anything but ESC is dropped.
    if (a.pc.keyboard.KeyWaiting()) {
      const std::string key = a.pc.keyboard.ReadKey();
      if (key.size() == 1 && key[0] == kEscape) EndProgram(0);
    }

    const int band = BandOf(s.mouseY);
    const int64_t position = int64_t{band} * kTraceColumns + s.mouseX;
    s.cursorTime = TimeAt(s, position);
    s.commandLabel = TextConsole::NumberText(s.cursorTime);
    if (const int n = ButtonAt(s.mouseX, s.mouseY); n != 0) s.commandLabel = LabelOfButton(n);

    if (s.mouseButtons == 0) continue;

    if (s.mouseY >= kTraceTop && s.mouseY <= kTraceBottom) {
      s.markerSlot = static_cast<int32_t>(position);
      s.markerTime = TimeAt(s, position);
    }
    console.Locate(29, 64);
    a.pc.mouse.HidePointer();
    if (s.commandLabel == Label::kQuit) EndProgram(0);
    DispatchCommand(a);
    return;  // the caller redraws the whole screen and enters the loop again
  }
}
