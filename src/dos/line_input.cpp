/*
 * Edits one line on the screen and cuts fields out of it. ReadInputLine paints the prompt, then
 * takes keys until Enter, keeping line_ and the position in row_ and column_ in step, so that each
 * stored character owns one painted cell. The block cursor is an inversion that undoes itself, so
 * it is toggled off or painted over before the position moves, and toggled on again afterwards.
 * TakeTextField then walks the finished line through readPos, one field a call.
 */
#include "dos/line_input.h"

#include "pc/keyboard.h"
#include "pc/text_console.h"

namespace {
constexpr char kEnter = 13, kBackspace = 8, kEscape = 27;
constexpr int kLastColumn = 80, kLastScrolledRow = 29;

bool IsFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

std::string TakeTextField(std::string_view line, size_t& readPos) {
  // A position past the end is pulled back to it, so a used-up line gives empty fields.
  size_t p = std::min(readPos, line.size());
  while (p < line.size() && IsFieldSpace(line[p])) ++p;
  std::string field;
  if (p < line.size() && line[p] == '"') {
    const size_t close = line.find('"', p + 1);
    if (close == std::string_view::npos) {
      field = std::string(line.substr(p + 1));
      p = line.size();
    } else {
      // For "a,b" ,c from 0 the quotes stand at 0 and 4: the field is a,b with its comma, and p
      // ends at 7, past the blank and the separating comma.
      field = std::string(line.substr(p + 1, close - p - 1));
      p = close + 1;
      while (p < line.size() && IsFieldSpace(line[p])) ++p;
      if (p < line.size() && line[p] == ',') ++p;
    }
  } else if (p < line.size()) {
    const size_t comma = line.find(',', p);
    if (comma == std::string_view::npos) {
      field = std::string(line.substr(p));
      p = line.size();
    } else {
      field = std::string(line.substr(p, comma - p));
      p = comma + 1;
    }
  }
  readPos = p;
  return field;
}

void LineInput::Advance() {
  if (++column_ <= kLastColumn) return;
  column_ = 1;
  // On row 29 the picture moves up instead of the row moving down: after column 80 comes column 1
  // of row 29 again.
  if (row_ >= kLastScrolledRow) {
    row_ = kLastScrolledRow;
    console_.Scroll();
  } else {
    ++row_;
  }
}

void LineInput::MoveBack() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = kLastColumn;
  }
}

void LineInput::Put(char c) {
  console_.PaintCell(row_, column_, static_cast<uint8_t>(c));
  Advance();
}

void LineInput::ToggleCursor() { console_.InvertCell(row_, column_); }

void LineInput::EraseLast() {
  line_.pop_back();
  MoveBack();
  console_.PaintCell(row_, column_, ' ');
}

void LineInput::ReadInputLine(std::string_view prompt) {
  // Text owed a line move (the last print ended in column 80 of the bottom rows) moves it now.
  row_ = console_.cursorRow;
  column_ = console_.cursorColumn;
  if (console_.wrapPending) {
    console_.Scroll();
    row_ = kLastScrolledRow;
    column_ = 1;
  }
  // The prompt goes glyph by glyph from the cursor, without the fit test of PrintText.
  for (const char c : prompt) Put(c);
  Put('?');
  Put(' ');
  line_.clear();
  readPos_ = 0;
  ToggleCursor();
  for (;;) {
    const Key key = keyboard_.WaitKey();
    const char c = static_cast<char>(key.code);
    if (c == kEnter) break;
    // Left has no character code, so its scan code tells it apart.
    if (c == kBackspace || (key.code == 0 && key.scan == ScanCode::kLeft)) {
      if (line_.empty()) continue;
      ToggleCursor();
      EraseLast();
      ToggleCursor();
    } else if (c == kEscape) {
      if (line_.empty()) continue;
      ToggleCursor();
      while (!line_.empty()) EraseLast();
      ToggleCursor();
    } else if (key.code != 0 && line_.size() < kMaxLength) {
      line_ += c;
      Put(c);  // the printed cell replaces the block cursor
      ToggleCursor();
    }
  }
  ToggleCursor();
  console_.Locate(row_, column_);
  console_.NewLine();
}


