#pragma once
// The analyser's screen: where the traces, the title and the command panel lie, and the panel's
// labels, which are also the names of the commands.
#include <array>
#include <cstddef>
#include <string_view>

// Traces: eight bands of 640 columns, baseline of band b at y = 50 x (b + 1); band 0 begins at
// y = 10 (above it the title, band -1) and the trace area ends just above the panel.
constexpr int kTraceColumns = 640;
constexpr int kBandCount = 8;
constexpr int kBandHeight = 50;
constexpr int kTraceTop = 10;
constexpr int kTraceBottom = 409;

// The title line (row 1 from column 10) fits its frame with at most this many characters.
constexpr size_t kTitleLineMax = 71;

// The twelve button texts in panel order, blanks included: commands are told apart by them.
inline constexpr std::array<std::string_view, 12> PanelLabels = {
    " TRIGG", " START", "  LOAD", "  SAVE", "    UP", "   DOWN",
    "  ZEIT", "  EICH.", " RAST+", " RAST-", "  DIR  ", " QUIT "};
namespace Label {
inline constexpr std::string_view kTrigger = PanelLabels[0], kStart = PanelLabels[1], kLoad = PanelLabels[2],
                                  kSave = PanelLabels[3], kUp = PanelLabels[4], kDown = PanelLabels[5],
                                  kTime = PanelLabels[6], kCalibrate = PanelLabels[7], kZoomOut = PanelLabels[8],
                                  kZoomIn = PanelLabels[9], kDirectory = PanelLabels[10], kQuit = PanelLabels[11];
}  // namespace Label
