#pragma once
// A whole machine on the headless host, for tests: the analyser, its PC and a scripted host.
#include <memory>
#include <string>

#include "host/headless_host.h"
#include "pc/machine.h"
#include "core/program_exit.h"
#include "analyzer/analyzer.h"

struct TestSession {
  HeadlessHost host;
  Machine pc{host};
  Analyzer analyzer{pc};

  // Runs the analyser from start-up until it ends; returns how it ended. Defined with the shell's
  // test support (session_run.cpp): only the tests of the shell and above run a whole session.
  ProgramExit Run();
};
