#pragma once
// How the program ends: EndProgram and ErrorReport throw ProgramExit, which main() catches once the
// window is gone. It carries the exit status and the text owed to the terminal.
// An exception, unlike every other failure (core/failure.h's Result), because no value could
// travel: the end is asked for deep inside a busy-waiting analyser routine (ESC in a field, QUIT,
// the window closed or a stop signal seen by Host::Service() in any wait or poll), whose callers
// were written as the original's, with nothing to hand an outcome back through.
#include <string>

struct ProgramExit {
  int status = 0;
  std::string terminalText;  // printed on the restored terminal, UTF-8 (may be empty)
};

// The normal end (QUIT, ESC, the window closed): status 0, or the given status with a message.
[[noreturn]] void EndProgram(int status = 0, std::string terminalText = {});

// The fatal stop: "Error <n> at pgm-ctr: <line>" with the failing call's source position. The
// position comes from the compiler builtins rather than std::source_location, which the clang of
// the fuzzing build cannot compile with this standard library.
[[noreturn]] void ErrorReport(int errorNumber, const char* fileName = __builtin_FILE(),
                              unsigned lineNumber = __builtin_LINE());
