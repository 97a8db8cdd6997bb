/*
 * Turns the ProgramExit that ends the analyser into a return value.
 */
#include "support/session.h"

#include "shell/run_analyzer.h"

ProgramExit TestSession::Run() {
  try {
    RunAnalyzer(analyzer);
  } catch (const ProgramExit& e) {
    host.Shutdown();
    return e;
  }
}
