#pragma once
// A bare emulated PC on the headless host, switched to the graphics screen, for platform tests.
#include <gtest/gtest.h>

#include <string>

#include "host/headless_host.h"
#include "pc/machine.h"
#include "core/program_exit.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { pc.console.EnterGraphicsMode(); }

  HeadlessHost host;
  Machine pc{host};
  Screen& screen = pc.screen;
  Pen& pen = pc.pen;
  TextConsole& console = pc.console;
};

// Runs f, which must end the program through ErrorReport; returns the report text ("" if it did not).
template <class F>
std::string ErrorTextOf(F&& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.terminalText;
  }
  return {};
}
