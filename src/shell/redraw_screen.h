#pragma once
struct Analyzer;
// Clears the screen, draws title line and frame, traces, panel labels and grid, empties
// commandLabel and shows the pointer.
void RedrawScreen(Analyzer& a);
