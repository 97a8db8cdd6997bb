/*
 * Keeps a choice of port lines as a bit mask over kPortLines, next to a flag that picks screen
 * names and register levels or IEEE names and pin levels. The queries walk the table, so their
 * order never depends on how the mask was built.
 */
#include "core/line_selection.h"

namespace {
// The index is a pointer difference, so the line must be an element of kPortLines itself, not a
// copy. Entry 13, "select", gives 0x2000.
uint32_t IndexBit(const PortLine& line) { return uint32_t{1} << (&line - kPortLines.data()); }
}  // namespace

LineSelection LineSelection::Screen() {
  uint32_t chosen = 0;
  for (const PortLine& line : kPortLines)
    if (line.OnScreen()) chosen |= IndexBit(line);
  return LineSelection(chosen, true);
}

LineSelection LineSelection::Of(const std::vector<const PortLine*>& lines) {
  uint32_t chosen = 0;
  for (const PortLine* line : lines) chosen |= IndexBit(*line);
  return LineSelection(chosen, false);
}

// Seventeen lines give 0x1FFFF; the shift needs a table of fewer than 32.
LineSelection LineSelection::All() { return LineSelection((uint32_t{1} << kPortLines.size()) - 1, false); }

std::vector<const PortLine*> LineSelection::Lines() const {
  std::vector<const PortLine*> lines;
  for (const PortLine& line : kPortLines)
    if (Contains(line)) lines.push_back(&line);
  return lines;
}

size_t LineSelection::Count() const { return static_cast<size_t>(__builtin_popcount(chosen_)); }

bool LineSelection::Contains(const PortLine& line) const { return (chosen_ & IndexBit(line)) != 0; }

RegisterSet LineSelection::Registers() const {
  RegisterSet registers = 0;
  for (const PortLine& line : kPortLines)
    if (Contains(line)) registers |= RegisterBit(line.reg);
  return registers;
}

PortSample LineSelection::Mask() const {
  PortSample mask = 0;
  for (const PortLine& line : kPortLines)
    if (Contains(line)) mask |= line.Mask();
  return mask;
}

const PortLine* LineSelection::Find(std::string_view name) const {
  for (const PortLine& line : kPortLines)
    if (Contains(line) && NameOf(line) == name) return &line;
  return nullptr;
}
