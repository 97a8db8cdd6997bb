#include "pc/pen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/program_exit.h"
#include "host/screen.h"

namespace {

constexpr int kMaxNumber = 32767;

// A hand-written scanner over the command text: the redraw runs it tens of thousands of times, so
// it allocates nothing and looks at every byte once.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool AtEnd() const { return p_ == end_; }
  char Take() { return *p_++; }
  bool PeekDigit() const { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; }
  bool TakeIf(char c) {
    if (p_ != end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void SkipBlanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n')) ++p_;
  }
  // Blanks, and the commas and semicolons that may separate commands.
  void SkipSeparators() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == ',' || *p_ == ';')) ++p_;
  }
  // An unbroken run of digits worth at most 32,767; the caller has checked that a digit stands here.
  int Number() {
    int value = 0;
    while (PeekDigit()) {
      value = value * 10 + (*p_++ - '0');
      if (value > kMaxNumber) ErrorReport(5);
    }
    return value;
  }

 private:
  const char* p_;
  const char* end_;
};

// The pen is a 16-bit pair; an end point beyond that range stops at its edge instead of wrapping round.
int16_t ClampToPen(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Sets every pixel from (x0, y0) to (x1, y1), both ends included; pixels off the screen are skipped.
void DrawLine(Screen& screen, int x0, int y0, int x1, int y1, uint8_t colour) {
  if (y0 == y1) {
    if (static_cast<unsigned>(y0) >= kScreenHeight) return;
    const int left = std::max(0, std::min(x0, x1));
    const int right = std::min(kScreenWidth - 1, std::max(x0, x1));
    if (left > right) return;
    std::memset(screen.Row(y0) + left, colour, static_cast<size_t>(right - left + 1));
    screen.MarkRows(y0, y0);
    return;
  }
  if (x0 == x1) {
    if (static_cast<unsigned>(x0) >= kScreenWidth) return;
    const int top = std::max(0, std::min(y0, y1));
    const int bottom = std::min(kScreenHeight - 1, std::max(y0, y1));
    if (top > bottom) return;
    uint8_t* p = screen.Row(top) + x0;
    for (int y = top; y <= bottom; ++y, p += kScreenWidth) *p = colour;
    screen.MarkRows(top, bottom);
    return;
  }
  // Slanted lines (none of the program's strings draws one): Bresenham, pixel by pixel.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    screen.SetPixel(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace

void Pen::DrawCommands(std::string_view commands) {
  Scanner s(commands);
  bool moveOnly = false;  // the B prefix, good for the next command only
  for (;;) {
    s.SkipSeparators();
    if (s.AtEnd()) return;
    const char letter = static_cast<char>(s.Take() & ~0x20);  // upper case; non-letters stay invalid
    int toX = penX, toY = penY;
    switch (letter) {
      case 'B':
        moveOnly = true;
        continue;
      case 'C':
        s.SkipBlanks();
        if (!s.PeekDigit()) ErrorReport(5);
        drawColour = static_cast<uint8_t>(s.Number() & 15);
        moveOnly = false;
        continue;
      case 'M':
        s.SkipBlanks();
        if (!s.PeekDigit()) ErrorReport(5);
        toX = s.Number();
        s.SkipBlanks();
        if (!s.TakeIf(',')) ErrorReport(5);
        s.SkipBlanks();
        if (!s.PeekDigit()) ErrorReport(5);
        toY = s.Number();
        break;
      case 'U':
      case 'D':
      case 'L':
      case 'R': {
        s.SkipBlanks();
        const int n = s.PeekDigit() ? s.Number() : 1;
        if (letter == 'U') toY -= n;
        else if (letter == 'D') toY += n;
        else if (letter == 'L') toX -= n;
        else toX += n;
        break;
      }
      default:
        ErrorReport(5);
    }
    if (!moveOnly) DrawLine(screen_, penX, penY, toX, toY, drawColour);
    moveOnly = false;
    penX = ClampToPen(toX);
    penY = ClampToPen(toY);
  }
}

void Pen::PlotPoint(int x, int y, uint8_t colour) {
  screen_.SetPixel(x, y, colour);
  penX = ClampToPen(x);
  penY = ClampToPen(y);
}
