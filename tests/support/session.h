#pragma once
// A whole machine on the headless host, for tests: the analyser, its PC and a scripted host.
#include <memory>
#include <string>

#include "platform/host/headless_host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "shell/analyzer.h"

struct TestSession {
  HeadlessHost host;
  Machine pc{host};
  Analyzer analyzer{pc};

  // Runs the analyser from start-up until it ends; returns how it ended.
  ProgramExit Run();
};
