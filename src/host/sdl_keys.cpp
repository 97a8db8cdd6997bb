/*
 * Translates SDL key presses into PC keys by a linear search of a fixed table. A key without an
 * entry gives no value, and the caller then has nothing to pass on.
 */
#include "host/sdl_keys.h"

namespace {
// The SDL scancode names a key by its place on the keyboard, so a match does not depend on the
// layout.
struct KeyMapping {
  SDL_Scancode sdl;
  Key pc;
};

// PC scan codes of the XT keyboard as the BIOS reports them; F11 and F12 have the extended codes
// of the enhanced keyboard.
constexpr KeyMapping kKeys[] = {
    {SDL_SCANCODE_RETURN, {13, ScanCode::kEnter}},
    {SDL_SCANCODE_KP_ENTER, {13, ScanCode::kEnter}},
    {SDL_SCANCODE_BACKSPACE, {8, ScanCode::kBackspace}},
    {SDL_SCANCODE_ESCAPE, {27, ScanCode::kEscape}},
    {SDL_SCANCODE_TAB, {9, ScanCode::kTab}},
    {SDL_SCANCODE_LEFT, {0, ScanCode::kLeft}},
    {SDL_SCANCODE_RIGHT, {0, ScanCode::kRight}},
    {SDL_SCANCODE_UP, {0, ScanCode::kUp}},
    {SDL_SCANCODE_DOWN, {0, ScanCode::kDown}},
    {SDL_SCANCODE_HOME, {0, ScanCode::kHome}},
    {SDL_SCANCODE_END, {0, ScanCode::kEnd}},
    {SDL_SCANCODE_DELETE, {0, ScanCode::kDelete}},
    {SDL_SCANCODE_INSERT, {0, 0x52}},
    {SDL_SCANCODE_PAGEUP, {0, 0x49}},
    {SDL_SCANCODE_PAGEDOWN, {0, 0x51}},
    {SDL_SCANCODE_F1, {0, 0x3B}},
    {SDL_SCANCODE_F2, {0, 0x3C}},
    {SDL_SCANCODE_F3, {0, 0x3D}},
    {SDL_SCANCODE_F4, {0, 0x3E}},
    {SDL_SCANCODE_F5, {0, 0x3F}},
    {SDL_SCANCODE_F6, {0, 0x40}},
    {SDL_SCANCODE_F7, {0, 0x41}},
    {SDL_SCANCODE_F8, {0, 0x42}},
    {SDL_SCANCODE_F9, {0, 0x43}},
    {SDL_SCANCODE_F10, {0, 0x44}},
    {SDL_SCANCODE_F11, {0, 0x85}},
    {SDL_SCANCODE_F12, {0, ScanCode::kF12}},
    {SDL_SCANCODE_PRINTSCREEN, {0, ScanCode::kPrintScreen}},
};
}  // namespace

// Modifiers are not looked at: Shift+F1 gives the same {0, 0x3B} as F1. Both Enter keys give {13,
// 0x1C}, so a caller cannot tell them apart.
std::optional<Key> PcKeyOf(const SDL_Keysym& keysym) {
  for (const KeyMapping& k : kKeys) {
    if (k.sdl == keysym.scancode) return k.pc;
  }
  return std::nullopt;
}
