#include "app/wrapped_text.h"

#include <utility>

namespace {
// The columns a UTF-8 text takes: its lead bytes.
size_t Columns(std::string_view s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The next word of `text`, taken off it with the blank after it.
std::string_view NextWord(std::string_view& text) {
  const size_t space = text.find(' ');
  const std::string_view word = text.substr(0, space);
  text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  return word;
}
}  // namespace

std::string Wrapped(std::string first, size_t indent, std::string_view text) {
  std::string out, line = std::move(first);
  if (Columns(line) >= indent) line += ' ';
  while (Columns(line) < indent) line += ' ';
  size_t used = Columns(line), lineStart = used;
  while (!text.empty()) {
    const std::string_view word = NextWord(text);
    if (used > lineStart && used + 1 + Columns(word) > kHelpWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
      used = lineStart = indent;
    }
    if (used > lineStart) {
      line += ' ';
      ++used;
    }
    line += word;
    used += Columns(word);
  }
  return out + line + "\n";
}
