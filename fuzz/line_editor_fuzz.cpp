// Arbitrary key sequences typed into the line input of a headless machine. The line must be what
// the keys imply (append up to 255 characters, Backspace and Left drop the last one, Escape drops
// all, keys without a character add nothing, Enter ends), the keys after Enter stay waiting, the
// screen must show exactly the prompt and the line with every erased cell blank and nothing else
// touched (row 30 and every row the line never reached keep their pixels), and the text cursor
// ends at column 1 of the row below the line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless_host.h"
#include "dos/line_input.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pen.h"
#include "host/screen.h"
#include "pc/text_console.h"
#include "pc/timer.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr std::string_view kPrompts[] = {"Dateiname (1..8): ", "Hinweistext: ",
                                         "Dateiname (1..8, ohne Ext.): "};
constexpr int kStartRow = 15, kStartColumn = 6;
constexpr size_t kMaxLength = 255;

// Byte -> keys: 0 is the Left arrow, 1 the Up arrow (no character), 2 a run of 64 letters so
// that the length limit is in reach of short inputs; every other byte is that character code
// (13 Enter, 8 Backspace, 27 Escape included).
void AddKeys(uint8_t b, std::vector<Key>& keys) {
  if (b == 0) {
    keys.push_back(Key{0, ScanCode::kLeft});
  } else if (b == 1) {
    keys.push_back(Key{0, ScanCode::kUp});
  } else if (b == 2) {
    for (int i = 0; i < 64; ++i) keys.push_back(Key{static_cast<uint8_t>('A' + i % 26), 0});
  } else {
    keys.push_back(Key{b, 0});
  }
}

// What the keys imply: the line, the longest it ever was, and how many keys Enter consumed.
struct Expected {
  std::string line;
  size_t longest = 0;
  size_t consumed = 0;
};

Expected Model(const std::vector<Key>& keys) {
  Expected e;
  for (const Key& k : keys) {
    ++e.consumed;
    if (k.code == 13) break;
    if (k.code == 8 || (k.code == 0 && k.scan == ScanCode::kLeft)) {
      if (!e.line.empty()) e.line.pop_back();
    } else if (k.code == 27) {
      e.line.clear();
    } else if (k.code != 0 && e.line.size() < kMaxLength) {
      e.line += static_cast<char>(k.code);
      if (e.line.size() > e.longest) e.longest = e.line.size();
    }
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view prompt = kPrompts[data[0] % 3];
  const uint8_t colour = static_cast<uint8_t>(data[0] >> 4);
  std::vector<Key> keys;
  for (size_t i = 1; i < size; ++i) AddKeys(data[i], keys);
  keys.push_back(Key{13, ScanCode::kEnter});  // so that every sequence ends

  // One machine for all inputs (building one per input costs more than the editing); each input
  // starts it afresh: graphics mode, an empty keyboard buffer.
  static HeadlessHost host;
  static Machine pc(host);
  static const std::vector<uint8_t> busy = [] {
    std::vector<uint8_t> v(kScreenWidth * kScreenHeight);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<uint8_t>((i % kScreenWidth * 7 + i / kScreenWidth * 3) & 15);
    return v;
  }();
  pc.console.EnterGraphicsMode();
  while (pc.keyboard.Pending() > 0) pc.keyboard.ReadKey();
  // A busy picture, so that a stray pixel anywhere shows.
  std::memcpy(pc.screen.Row(0), busy.data(), busy.size());
  pc.console.SetColours(colour);
  pc.console.Locate(kStartRow, kStartColumn);

  // The picture it must end as: the prompt, "? " and the line painted cell by cell, the cells of
  // erased characters blank.
  const Expected expected = Model(keys);
  static Screen reference;
  reference = pc.screen;
  Pen refPen(reference);
  Timer refTimer(host);
  TextConsole refConsole(reference, refPen, refTimer);
  refConsole.SetColours(colour);
  std::string painted = std::string(prompt) + "? " + expected.line;
  painted.append(expected.longest - expected.line.size(), ' ');
  int row = kStartRow, column = kStartColumn;
  size_t cellsOfLine = prompt.size() + 2 + expected.line.size();
  int endRow = 0, endColumn = 0;
  for (size_t i = 0; i <= painted.size(); ++i) {
    if (i == cellsOfLine) endRow = row, endColumn = column;
    if (i == painted.size()) break;
    refConsole.PaintCell(row, column, static_cast<uint8_t>(painted[i]));
    if (++column > 80) column = 1, ++row;
  }
  Check(row <= 29);  // the longest line from row 15 never reaches the scroll
  (void)endColumn;

  for (const Key& k : keys) pc.keyboard.Push(k);
  LineInput lineInput{pc.console, pc.keyboard};
  lineInput.ReadInputLine(prompt);

  const std::string& line = lineInput.Line();
  Check(line.size() <= kMaxLength);
  Check(line == expected.line);
  Check(pc.keyboard.Pending() == keys.size() - expected.consumed);
  Check(pc.console.cursorRow == endRow + 1 && pc.console.cursorColumn == 1);
  Check(std::memcmp(pc.screen.Data(), reference.Data(), busy.size()) == 0);
  return 0;
}
