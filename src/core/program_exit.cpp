/*
 * Ends the program by throwing ProgramExit, so the stack unwinds before main() handles it.
 */
#include "core/program_exit.h"

#include <string_view>

#include "core/number_text.h"

void EndProgram(int status, std::string terminalText) {
  throw ProgramExit{status, std::move(terminalText)};
}

void ErrorReport(int errorNumber, const char* fileName, unsigned lineNumber) {
  std::string_view file = fileName;
  if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // NumberText puts a blank before a non-negative number, hence no space after "Error": 5 gives
  // "Error 5".
  std::string text = "Error" + NumberText(errorNumber) + " at pgm-ctr:" +
                     NumberText(lineNumber) + " (" + std::string(file) + ")";
  throw ProgramExit{1, std::move(text)};
}
