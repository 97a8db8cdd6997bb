#pragma once
#include <array>
#include <string_view>
struct Analyzer;
// The twelve button texts in panel order; they are also the command identifiers.
extern const std::array<std::string_view, 12> PanelLabels;
// Clears the screen, draws title line and frame, traces, panel labels and grid, empties
// commandLabel and shows the pointer.
void RedrawScreen(Analyzer& a);
