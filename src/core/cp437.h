#pragma once
// Code page 437: the character set of the PC's text and font, and its mapping to Unicode.
#include <cstdint>
#include <string>
#include <string_view>

extern const char32_t kCp437ToUnicode[256];

// CP437 byte string -> UTF-8, for the terminal and for file names shown to Linux.
std::string Cp437ToUtf8(std::string_view cp437);
// UTF-8 -> CP437; characters without a CP437 form become '?'.
std::string Utf8ToCp437(std::string_view utf8);
// One Unicode code point -> its CP437 byte, or -1.
int UnicodeToCp437(char32_t cp);
