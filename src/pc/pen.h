#pragma once
// The graphics pen and the drawing-command strings that move it (a subset of the BASIC DRAW language).
#include <cstdint>
#include <string_view>

class Screen;

class Pen {  // PenState
 public:
  explicit Pen(Screen& screen) : screen_(screen) {}

  int16_t penX = 320;
  int16_t penY = 240;
  uint8_t drawColour = 15;

  // Executes one drawing-command string; an invalid string stops the program with ErrorReport 5.
  void DrawCommands(std::string_view commands);
  // Sets pixel (x, y) to colour when it is on the screen and puts the pen there in any case.
  void PlotPoint(int x, int y, uint8_t colour);

  void Home() { penX = 320; penY = 240; }                 // ClearScreen
  void Reset() { Home(); drawColour = 15; }               // EnterGraphicsMode

 private:
  Screen& screen_;
};
