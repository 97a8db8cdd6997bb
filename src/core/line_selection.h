#pragma once
// The lines a capture takes, and how its dump and its trigger name them. By default the screen's
// four, under their screen names and at their register levels; or any lines of the table, under
// their IEEE 1284 names, each at the level of its connector pin (the register's inversions undone).
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/port_lines.h"

class LineSelection {
 public:
  // The screen's four lines: select, paper_end, ack, busy_raw (status bits 4..7 as read).
  static LineSelection Screen();
  // Lines of the table by their IEEE 1284 names, pin levels; kept in the table's order.
  static LineSelection Of(const std::vector<const PortLine*>& lines);
  static LineSelection All();

  bool IsScreen() const { return screen_; }
  // In the table's order.
  std::vector<const PortLine*> Lines() const;
  size_t Count() const;
  bool Contains(const PortLine& line) const;
  // The registers a reading must take, and the bits of a PortSample that carry the lines.
  RegisterSet Registers() const;
  PortSample Mask() const;
  // The name a dump and a trigger give the line, and the level they show.
  std::string_view NameOf(const PortLine& line) const { return screen_ ? line.screenName : line.name; }
  bool LevelOf(const PortLine& line, PortSample s) const {
    return screen_ ? line.RegisterLevel(s) : line.PinLevel(s);
  }
  // The chosen line of that name (as NameOf gives it), or nullptr.
  const PortLine* Find(std::string_view name) const;

  bool operator==(const LineSelection&) const = default;

 private:
  LineSelection(uint32_t chosen, bool screen) : chosen_(chosen), screen_(screen) {}
  uint32_t chosen_;  // bit k: kPortLines[k]
  bool screen_;
};
