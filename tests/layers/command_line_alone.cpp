// The program's command-line jobs (--capture, --vcd, --help) linked with the command line's library
// and what it stands on, and nothing else: no emulated PC, no analyser, no host, no SDL. That it
// links at all shows that the jobs need none of them; tests/layers/command_line_alone_test.sh runs it.
#include <iostream>

#include "app/command_line.h"
#include "signals/process_signals.h"

int main(int argc, char** argv) {
  InstallProcessSignals();
  WindowOptions window;
  if (const auto status = RunCommandLine(argc, argv, window)) return *status;
  std::cerr << "command_line_alone: no window in this program\n";
  return 2;
}
