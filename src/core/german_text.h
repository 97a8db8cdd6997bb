#pragma once
// Small pieces of German text for messages (UTF-8).
#include <string>
#include <string_view>
#include <vector>

// A word or a value quoted: „text“.
inline std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// "A, B oder C".
inline std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 == items.size() ? " oder " : ", ") + items[i];
  return text;
}
