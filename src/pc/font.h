#pragma once
// The 8 x 16 glyphs of code page 437 (generated at build time from GNU Unifont).
#include <cstdint>

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// Row r of the glyph for byte ch; bit 7 is the leftmost pixel.
extern const uint8_t kCp437Font[256][kGlyphHeight];
