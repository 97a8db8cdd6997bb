/*
 * Reads the setting digit by digit into a factor, or builds the German complaint.
 */
#include "host/scale_setting.h"

#include <string_view>

ScaleSetting ParseScaleSetting(const char* setting) {
  if (!setting || !*setting) return {};
  const std::string_view text = setting;
  int value = 0;
  bool digits = true;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    value = value * 10 + (c - '0');
    if (value > kLargestScale) break;  // too large already; no overflow for long strings
  }
  // Stopping early leaves digits true, so the range decides: "47" stops at 47 and fails, while
  // "04" gives 4.
  if (digits && value >= kSmallestScale && value <= kLargestScale) return {value, {}};
  return {0, "LPTANALYZER_SCALE=„" + std::string(text) + "“ ist keine ganze Zahl von " +
                 std::to_string(kSmallestScale) + " bis " + std::to_string(kLargestScale) +
                 "; es gilt die Vorgabe"};
}
