#pragma once
// Numbers as the screen shows them: a sign position (blank for 0 and more, '-' below) followed by
// the digits, no padding.
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the text into out (at least 21 bytes) and returns its length.
size_t FormatNumber(int64_t value, char* out);
std::string NumberText(int64_t value);
