// The table by which the end-to-end scripts press the panel's buttons (tests/e2e/panel_buttons.sh)
// against the panel itself: a script that presses START must hit START.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "shell/main_loop.h"

namespace {

struct Point {
  int x, y;
};

// The table's entries, `[LABEL]="X Y"` a line (indented); other lines are no entries.
std::map<std::string, Point> ButtonTable() {
  std::ifstream in(LPT_PANEL_BUTTONS);
  std::map<std::string, Point> table;
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find_first_not_of(" \t");
    const size_t close = line.find("]=\"");
    if (open == std::string::npos || line[open] != '[' || close == std::string::npos || line.back() != '"') continue;
    std::istringstream numbers(line.substr(close + 3, line.size() - close - 4));
    Point at{};
    if (numbers >> at.x >> at.y && numbers.eof()) table[line.substr(open + 1, close - open - 1)] = at;
  }
  return table;
}

std::string Trimmed(const std::string& label) {
  const size_t first = label.find_first_not_of(' ');
  return first == std::string::npos ? "" : label.substr(first, label.find_last_not_of(' ') - first + 1);
}

TEST(PanelButtonsTable, EveryEntryHitsItsButtonWellInsideItsBox) {
  const std::map<std::string, Point> table = ButtonTable();
  ASSERT_EQ(table.size(), 20u) << "twelve labels and eight empty boxes in " << LPT_PANEL_BUTTONS;
  std::set<int> buttons;
  for (const auto& [name, at] : table) {
    const int button = ButtonAt(at.x, at.y);
    buttons.insert(button);
    if (name.rfind("EMPTY", 0) == 0) {
      EXPECT_EQ(button, 12 + std::stoi(name.substr(5))) << name;
      EXPECT_EQ(LabelOfButton(button), " QUIT ") << name;
    } else {
      EXPECT_EQ(Trimmed(LabelOfButton(button)), name) << "(" << at.x << ", " << at.y << ")";
    }
    // A click a little off the point still lands on the same button: no entry sits on a border.
    for (const int dx : {-20, 20})
      for (const int dy : {-10, 10}) EXPECT_EQ(ButtonAt(at.x + dx, at.y + dy), button) << name;
  }
  EXPECT_EQ(buttons.size(), 20u) << "two entries name one box";
}

}  // namespace
