#pragma once
// The setting LPTANALYZER_SCALE: the whole factor by which the window shows the 640 x 480 screen.
#include <string>

constexpr int kSmallestScale = 1;
constexpr int kLargestScale = 4;

struct ScaleSetting {
  int scale = 0;          // 1..4, or 0: the default (the largest that fits the desktop, at most 2)
  std::string complaint;  // for the terminal (UTF-8) when the setting was given but is unusable
};

// Unset or empty: the default, silently. A whole number from 1 to 4 (decimal digits only): that
// factor. Anything else: the default, and a complaint that names the value and the range.
ScaleSetting ParseScaleSetting(const char* setting);
