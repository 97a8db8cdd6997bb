#pragma once
// The four status lines by the names the program gives them outside the window (the wires of a
// dump, the conditions of a trigger): bit 4 to bit 7 of the status register as read. Bit 7 is the
// register's Busy bit, which the port inverts from the Busy pin; it is named busy_raw.
struct StatusWire {
  int bit;
  const char* name;
};
inline constexpr StatusWire kStatusWires[4] = {{4, "select"}, {5, "paper_end"}, {6, "ack"}, {7, "busy_raw"}};
