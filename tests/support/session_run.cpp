// TestSession::Run: apart from the session itself, since it needs the shell and the session alone
// serves the tests of the layers below it.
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
