// Arbitrary drawing-command strings: the interpreter must never touch memory outside the
// framebuffer, never hang, and either draw or stop with error 5.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/pen.h"
#include "core/program_exit.h"
#include "host/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Screen screen;
  Pen pen(screen);
  pen.penX = static_cast<int16_t>(size > 0 ? data[0] * 3 : 320);
  try {
    pen.DrawCommands(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ProgramExit& e) {
    if (e.terminalText.rfind("Error 5 ", 0) != 0) __builtin_trap();
  }
  if (pen.drawColour > 15) __builtin_trap();
  return 0;
}
