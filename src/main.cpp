// lptanalyzer: start-up of the window and the emulated PC, the analyser's run, the process exit.
#include <cstdio>
#include <iostream>

#include "platform/cp437.h"
#include "platform/host/sdl_host.h"
#include "platform/program_exit.h"

int main() {
  std::cerr << "lptanalyzer " LPT_VERSION "\n";
  return 0;
}
