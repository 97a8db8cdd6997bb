#pragma once
// A picture of palette indices as a PNG image with an 8-bit palette of 16 colours, encoded in memory.
#include <array>
#include <cstdint>
#include <vector>

#include "core/failure.h"

struct IndexedPicture {
  int width = 0, height = 0;
  const uint8_t* pixels = nullptr;  // width x height palette indices, row after row
  std::array<std::array<uint8_t, 3>, 16> palette{};  // red, green, blue
};

// The encoded file, or the failure of libpng (WriteOutput): for a picture of a valid size it can only
// run out of memory (ENOMEM). The failure names no file; the caller gives it the name it was for.
Result<std::vector<uint8_t>> EncodePng(const IndexedPicture& picture);
