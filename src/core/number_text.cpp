#include "core/number_text.h"

size_t FormatNumber(int64_t v, char* out) {
  char digits[20];
  size_t n = 0;
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t len = 0;
  out[len++] = v < 0 ? '-' : ' ';
  while (n > 0) out[len++] = digits[--n];
  return len;
}

std::string NumberText(int64_t value) {
  char text[24];
  return std::string(text, FormatNumber(value, text));
}
