// Arbitrary lines cut into fields: TakeTextField never reads past the line, the read position
// only moves forward and stays within the line, and every field is the piece of the line that
// the field rules name (checked against the line itself, not against a second implementation).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/line_input.h"

namespace {

bool IsFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One TakeTextField from `from`; checks the field and where the read position went.
size_t TakeAndCheck(std::string_view line, size_t from) {
  size_t pos = from;
  const std::string field = TakeTextField(line, pos);
  Check(pos <= line.size());
  Check(pos >= from);
  size_t s = from;
  while (s < line.size() && IsFieldSpace(line[s])) ++s;
  if (s == line.size()) {  // nothing but blanks left
    Check(field.empty() && pos == line.size());
    return pos;
  }
  Check(pos > from);  // a field was there, so the position moved
  if (line[s] == '"') {
    const size_t end = s + 1 + field.size();  // where the closing quote must stand
    Check(end <= line.size());
    Check(line.substr(s + 1, field.size()) == field);
    Check(field.find('"') == std::string::npos);
    if (end == line.size()) {
      Check(pos == line.size());
    } else {
      Check(line[end] == '"');
      size_t after = end + 1;
      while (after < line.size() && IsFieldSpace(line[after])) ++after;
      if (after < line.size() && line[after] == ',') ++after;
      Check(pos == after);
    }
  } else {
    const size_t end = s + field.size();
    Check(end <= line.size());
    Check(line.substr(s, field.size()) == field);
    Check(field.find(',') == std::string::npos);
    if (end == line.size()) {
      Check(pos == line.size());
    } else {
      Check(line[end] == ',' && pos == end + 1);
    }
  }
  return pos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the starting read position; the rest is the line, in its own heap
  // block so that ASan sees any read past its end.
  const size_t lineSize = size - 1;
  char* copy = new char[lineSize > 0 ? lineSize : 1];
  for (size_t i = 0; i < lineSize; ++i) copy[i] = static_cast<char>(data[i + 1]);
  const std::string_view line(copy, lineSize);
  size_t pos = lineSize > 0 ? data[0] % (lineSize + 1) : 0;
  // Every field in turn, to the end of the line; each call moves on or the line is done.
  while (pos < line.size()) pos = TakeAndCheck(line, pos);
  TakeAndCheck(line, pos);  // at the end: an empty field, the position stays
  delete[] copy;
  return 0;
}
