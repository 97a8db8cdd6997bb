#pragma once
// Reads text back from the framebuffer by matching each 8 x 16 cell against the CP437 glyphs.
#include <string>

class Screen;

// Any pixel that is not 0 counts as glyph ink.
constexpr int kAnyInk = -1;
// What a cell reads as when its ink matches no glyph (graphics in the cell).
constexpr char kUnreadable = '\x01';

// The characters in text row `row`, columns first..last (1-based, inclusive). With `inkColour` given,
// only pixels of that colour count as ink, so lines of other colours crossing a cell are ignored.
// Cells that several characters draw alike (blank, 0x00, 0xFF) read as the blank.
std::string ScreenText(const Screen& screen, int row, int first = 1, int last = 80,
                       int inkColour = kAnyInk);

// The colour of the ink in one cell: 0 for an empty cell, -1 when it holds more than one colour.
int CellInk(const Screen& screen, int row, int column);
