/*
 * Turns a comma-separated trigger text into one TriggerCondition by adding a level or an edge to
 * it for each part. Names are looked up among the captured lines only, and values are translated
 * from the level shown to the register bit that the condition compares. The first part that does
 * not parse ends the work with a German usage failure.
 */
#include "capture/trigger_parser.h"

#include "core/german_text.h"

namespace {

// The captured line of that name (or, for the screen's four, register bit number), or nullptr.
const PortLine* NamedLine(std::string_view name, const LineSelection& lines) {
  if (const PortLine* line = lines.Find(name)) return line;
  if (lines.IsScreen() && name.size() == 1 && name[0] >= '0' && name[0] <= '7') {
    // A digit may name a bit without a line, or one that is not captured; both end as an unknown
    // name.
    const PortLine* line = LineAt(PortRegister::Status, name[0] - '0');
    if (line && lines.Contains(*line)) return line;
  }
  return nullptr;
}

// What the message offers when a name is not known.
std::string KnownNames(const LineSelection& lines) {
  std::string names;
  const auto chosen = lines.Lines();
  for (size_t i = 0; i < chosen.size(); ++i) {
    // The screen's names are joined by commas throughout, since the bit range added below brings
    // its own "oder".
    if (i != 0) names += i + 1 == chosen.size() ? (lines.IsScreen() ? ", " : " oder ") : ", ";
    names += lines.NameOf(*chosen[i]);
  }
  if (lines.IsScreen()) names += " oder Bit " + std::to_string(kFirstScreenBit) + " bis " + std::to_string(kLastScreenBit);
  return names;
}
}  // namespace

Result<TriggerCondition> ParseTrigger(std::string_view text, const LineSelection& lines) {
  const std::string example = std::string(lines.NameOf(*lines.Lines().back())) + "=r";
  const std::string form = " (LEITUNG=WERT, z. B. " + example + ")";
  if (text.empty()) {
    return UsageFailure("die Bedingung fehlt" + form);
  }
  TriggerCondition condition;
  PortSample named = 0;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    const size_t equals = part.find('=');
    // An empty name or value is refused here too, and so is the empty part that a trailing comma
    // leaves.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == part.size()) {
      return UsageFailure(Quoted(part) + " ist keine Bedingung" + form);
    }
    const std::string_view wire = part.substr(0, equals);
    const std::string_view value = part.substr(equals + 1);
    const PortLine* line = NamedLine(wire, lines);
    if (!line) {
      if (!lines.IsScreen() && LineNamed(wire))
        return UsageFailure("die Leitung " + std::string(wire) + " wird nicht aufgenommen (--lines)");
      return UsageFailure("unbekannte Leitung " + Quoted(wire) + " (" + KnownNames(lines) + ")");
    }
    const std::string name(lines.NameOf(*line));
    // Compared by mask, so "busy_raw=r,7=1" is caught as the same line named twice. Without this
    // check "ack=1,ack=0" would quietly keep the level 1, because RequireLevel sets bits in the
    // value and does not clear them.
    if (named & line->Mask()) return UsageFailure("die Leitung " + name + " ist zweimal genannt");
    named |= line->Mask();
    // The value as the dump shows the line; the register bit is the opposite for an inverted
    // line shown at its pin.
    const bool flip = lines.LevelOf(*line, 0) != line->RegisterLevel(0);
    // With flip set, "1" asks for a register bit of 0, and "r" below for a change that ends at 0.
    if (value == "0" || value == "1") {
      condition.RequireLevel(line->Mask(), (value == "1") != flip);
    } else if (value == "r" || value == "f") {
      condition.RequireChange(line->Mask(), (value == "r") != flip);
    } else if (value == "e") {
      condition.RequireChange(line->Mask(), std::nullopt);
    } else {
      return UsageFailure(Quoted(value) + " ist kein Wert für " + name + " (r steigend, f fallend, e jede Flanke, 0 oder 1)");
    }
    if (comma == std::string_view::npos) break;
    // In "select=1,ack=f" the comma is at index 8, so nine characters go and "ack=f" is left.
    text.remove_prefix(comma + 1);
  }
  return condition;
}
