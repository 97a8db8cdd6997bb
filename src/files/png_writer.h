#pragma once
// A picture of palette indices as a PNG image with an 8-bit palette of 16 colours, encoded in memory.
#include <array>
#include <cstdint>
#include <vector>

struct IndexedPicture {
  int width = 0, height = 0;
  const uint8_t* pixels = nullptr;  // width x height palette indices, row after row
  std::array<std::array<uint8_t, 3>, 16> palette{};  // red, green, blue
};

// The encoded file; empty when libpng fails (it can only run out of memory here).
std::vector<uint8_t> EncodePng(const IndexedPicture& picture);
