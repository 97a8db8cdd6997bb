#pragma once
// A key as the PC keyboard delivers it: (character code, scan code). Typed text arrives as CP437.
#include <cstdint>

// PC scan codes of the keys the program and the platform care about.
namespace ScanCode {
constexpr uint8_t kEscape = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kLeft = 0x4B,
                  kRight = 0x4D, kUp = 0x48, kDown = 0x50, kHome = 0x47, kEnd = 0x4F, kDelete = 0x53,
                  kF12 = 0x86, kPrintScreen = 0x37;
}

struct Key {
  uint8_t code;  // character code, 0 for keys without one
  uint8_t scan;  // PC scan code
};
