/*
 * Pause waits through the timer, and NumberText and Blanks build strings; the printing, cursor and
 * colour calls return without touching the screen or the cursor fields.
 */
#include "platform/text_console.h"
// Work in progress: the text console.
#include "platform/timer.h"
void TextConsole::EnterGraphicsMode() {}
void TextConsole::SetColours(int) {}
void TextConsole::SetColours(int, int) {}
void TextConsole::Locate(int, int) {}
void TextConsole::PrintText(std::string_view) {}
void TextConsole::PrintNumber(int64_t) {}
void TextConsole::NewLine() {}
void TextConsole::ClearScreen() {}
void TextConsole::Pause(double seconds) { timer_.Pause(seconds); }
// A space stands where the minus would: 5 gives " 5", -5 gives "-5".
std::string TextConsole::NumberText(int64_t v) { return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v); }
std::string TextConsole::Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
void TextConsole::PaintCell(int, int, uint8_t) {}
void TextConsole::InvertCell(int, int) {}
void TextConsole::Scroll() {}
