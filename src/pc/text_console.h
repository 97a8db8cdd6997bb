#pragma once
// The 80 x 30 text layer on the graphics screen: cursor, colours, printing with the fit test and the
// owed line move, the scroll region of rows 1..29 and number texts.
#include <cstdint>
#include <string>
#include <string_view>

class Screen;
class Pen;
class Timer;

class TextConsole {
 public:
  TextConsole(Screen& screen, Pen& pen, Timer& timer) : screen_(screen), pen_(pen), timer_(timer) {}

  int cursorRow = 1;      // 1..30
  int cursorColumn = 1;   // 1..80
  bool wrapPending = false;
  uint8_t textColour = 15;

  // The switch to the 640 x 480 16-colour screen: all pixels 0, standard palette, text colour 15,
  // pen at the centre in colour 15, cursor at row 1, column 1.
  void EnterGraphicsMode();
  void SetColours(int foreground);
  void SetColours(int foreground, int background);
  void Locate(int row, int column);   // outside 1..30 x 1..80: ErrorReport 5
  void PrintText(std::string_view text);
  void PrintNumber(int64_t value);
  void NewLine();
  void ClearScreen();
  void Pause(double seconds);

  static std::string NumberText(int64_t value);
  static std::string Blanks(int count);

  // The cell-level operations the line input builds on.
  void PaintCell(int row, int column, uint8_t ch);   // glyph in textColour, the rest of the cell 0
  void InvertCell(int row, int column);              // every pixel c -> 15 - c
  void Scroll();                                     // rows 2..29 up one row, row 29 blank

 private:
  Screen& screen_;
  Pen& pen_;
  Timer& timer_;
};
