#pragma once
// Keyboard line input on the graphics screen: a prompt, one edited line of up to 255 CP437
// characters with a block cursor, and the first field of that line.
#include <cstddef>
#include <string>
#include <string_view>

class TextConsole;
class Keyboard;

// The next field of `line` from `readPos`, which is moved past it: leading blanks, tabs and line
// feeds skipped; a field in double quotes runs to the closing quote (or the end of the line), any
// other up to the first comma or the end of the line, its trailing blanks kept; the comma that
// ends a field is passed over.
std::string TakeTextField(std::string_view line, size_t& readPos);

class LineInput {
 public:
  static constexpr size_t kMaxLength = 255;

  LineInput(TextConsole& console, Keyboard& keyboard) : console_(console), keyboard_(keyboard) {}

  // Prints the prompt and "? " at the text cursor, reads one line until Enter, ends the screen line.
  // Enter ends; Backspace and Left erase the last character; Escape erases all; keys without a
  // character code add nothing; past 255 characters further characters are ignored.
  void ReadInputLine(std::string_view prompt);
  // The next field of the line last read.
  std::string TakeTextField() { return ::TakeTextField(line_, readPos_); }
  const std::string& Line() const { return line_; }

 private:
  void Put(char c);        // paints the cell at the input position and advances
  void Advance();          // next cell; after column 80 the next row, scrolling below row 29
  void MoveBack();         // previous cell; column 1 goes to column 80 of the row above
  void ToggleCursor();     // the block cursor: every pixel c of the cell becomes 15 - c
  void EraseLast();

  TextConsole& console_;
  Keyboard& keyboard_;
  std::string line_;
  size_t readPos_ = 0;
  int row_ = 1, column_ = 1;  // the input position while a line is typed
};
