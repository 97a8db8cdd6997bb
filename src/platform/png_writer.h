#pragma once
// The screen as a PNG image: 640 x 480, 8-bit palette of the screen's 16 colours, encoded in memory.
#include <cstdint>
#include <vector>

class Screen;

// The encoded file; empty when libpng fails (it can only run out of memory here).
std::vector<uint8_t> EncodePng(const Screen& screen);
