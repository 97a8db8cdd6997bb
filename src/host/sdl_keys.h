#pragma once
// SDL key presses as PC keys. Printable characters do not come from here: they arrive as text
// input (mapped to CP437), so that a key is never delivered twice and keyboard layouts just work.
#include <SDL.h>

#include <optional>

#include "host/key.h"

// The PC key for a key press that carries no text: Enter, Backspace, Esc and Tab with their control
// codes, cursor and function keys with code 0 and their scan code. Anything else: nothing.
std::optional<Key> PcKeyOf(const SDL_Keysym& keysym);
