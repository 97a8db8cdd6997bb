/*
 * Turns a comma-separated condition into three bit masks and searches samples with them. Parsing
 * cuts one part after another off the front of the text and gives up at the first it cannot read,
 * with a message that quotes it or names its line. A long run can be searched in blocks, if the
 * last sample of one block is passed as the predecessor of the next.
 */
#include "acquisition/trigger_condition.h"

#include "core/status_wires.h"

namespace {
std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// The bit of a wire name or of a bit number 4..7; -1 for anything else.
int WireBit(std::string_view name) {
  for (const StatusWire& wire : kStatusWires)
    if (name == wire.name) return wire.bit;
  if (name.size() == 1 && name[0] >= '4' && name[0] <= '7') return name[0] - '0';
  return -1;
}

const char* WireName(int bit) {
  for (const StatusWire& wire : kStatusWires)
    if (wire.bit == bit) return wire.name;
  return "?";
}
}  // namespace

std::optional<TriggerCondition> TriggerCondition::Parse(std::string_view text, std::string& germanError) {
  germanError.clear();
  if (text.empty()) {
    germanError = "die Bedingung fehlt (LEITUNG=WERT, z. B. busy_raw=r)";
    return std::nullopt;
  }
  TriggerCondition condition;
  uint8_t named = 0;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    const size_t equals = part.find('=');
    // Refuses a part without "=", one without a name ("=1") and one without a value ("ack=").
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == part.size()) {
      germanError = Quoted(part) + " ist keine Bedingung (LEITUNG=WERT, z. B. busy_raw=r)";
      return std::nullopt;
    }
    const std::string_view wire = part.substr(0, equals);
    const std::string_view value = part.substr(equals + 1);
    const int bit = WireBit(wire);
    if (bit < 0) {
      germanError = "unbekannte Leitung " + Quoted(wire) + " (select, paper_end, ack, busy_raw oder Bit 4 bis 7)";
      return std::nullopt;
    }
    const auto mask = static_cast<uint8_t>(1u << bit);
    // Compared by bit and not by text, so a line given once by its wire name and once by its
    // number counts as named twice.
    if (named & mask) {
      germanError = std::string("die Leitung ") + WireName(bit) + " ist zweimal genannt";
      return std::nullopt;
    }
    named |= mask;
    if (value == "0" || value == "1") {
      condition.valueMask_ |= mask;
      if (value == "1") condition.value_ |= mask;
    } else if (value == "r" || value == "f" || value == "e") {
      // For bit 6, r sets 0x40 in all three masks; f leaves value_ at 0, so the line must change
      // and end low; e sets edgeMask_ alone.
      condition.edgeMask_ |= mask;
      if (value != "e") condition.valueMask_ |= mask;
      if (value == "r") condition.value_ |= mask;
    } else {
      germanError = Quoted(value) + " ist kein Wert für " + WireName(bit) +
                    " (r steigend, f fallend, e jede Flanke, 0 oder 1)";
      return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    // A comma at the very end leaves an empty part, which the next round refuses for its missing
    // "=".
    text.remove_prefix(comma + 1);
  }
  return condition;
}

std::optional<size_t> TriggerCondition::FindIn(uint8_t previous, std::span<const uint8_t> samples) const {
  for (size_t i = 0; i < samples.size(); ++i) {
    if (Matches(previous, samples[i])) return i;
    previous = samples[i];
  }
  return std::nullopt;
}
