// lptanalyzer: the process's signals, the command-line jobs, or the start-up of the window and
// the emulated PC, the analyser's run and the process exit (also after SIGTERM, SIGINT, SIGHUP or
// SIGQUIT: signals/process_signals.h).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "host/scale_setting.h"
#include "host/sdl_host.h"
#include "signals/process_signals.h"
#include "pc/machine.h"
#include "core/program_exit.h"
#include "recording/capture_export.h"
#include "app/command_line.h"
#include "app/command_output.h"
#include "app/port_start.h"
#include "analyzer/analyzer.h"
#include "shell/run_analyzer.h"

int main(int argc, char** argv) {
  // One signal policy for every mode: a stop signal is noted and obeyed where the job can end
  // cleanly (a command-line capture after its current chunk, the window at the next service of
  // the host); the other signals that end a process end it at once, its temporary files removed;
  // SIGPIPE and SIGXFSZ become write errors.
  InstallProcessSignals();
  WindowOptions window;
  try {
    if (const auto status = RunCommandLine(argc, argv, window)) return *status;
  } catch (const std::exception& e) {
    // What no job reports itself (memory that ran out).
    std::cerr << "lptanalyzer: " << e.what() << "\n";
    return 1;
  }
  const ScaleSetting scale = ParseScaleSetting(std::getenv("LPTANALYZER_SCALE"));
  if (!scale.complaint.empty()) std::cerr << "lptanalyzer: " << scale.complaint << "\n";

  Result<std::unique_ptr<SdlHost>> opened = SdlHost::Open(scale.scale);
  if (!opened) return TellFailure(std::cerr, opened.WhatFailed());
  SdlHost* const host = opened->get();
  auto pc = std::make_unique<Machine>(*host);

  auto port = OpenPortFor(window.port ? window.port->c_str() : std::getenv("LPTANALYZER_PORT"), *host, std::cerr);
  if (!port) {
    host->Shutdown();
    // A stop signal that ended the wait for the port ends the program as the signal does.
    return TellFailure(std::cerr, port.WhatFailed());
  }
  pc->ports.AttachStatusSource(PortBus::kPrinterStatusPort, std::move(*port));
  // The port is read on threads of its own, at real-time priority where the system grants it.
  auto sampling = StartSamplingFor(*host, std::cerr, false);
  if (!sampling) {
    host->Shutdown();
    return TellFailure(std::cerr, sampling.WhatFailed());
  }
  pc->sampling = sampling->get();

  auto analyzer = std::make_unique<Analyzer>(*pc);
  InstallCaptureExport(*analyzer, *window.exportFormat);
  try {
    RunAnalyzer(*analyzer);
  } catch (const ProgramExit& e) {
    // The port is released as `pc` goes, when main returns; the window goes first.
    host->Shutdown();
    if (!e.terminalText.empty()) std::cout << e.terminalText << "\n";
    return e.status;
  } catch (const std::exception& e) {
    host->Shutdown();
    std::cerr << "lptanalyzer: " << e.what() << "\n";
    return 1;
  }
  return 0;  // RunAnalyzer ends only through ProgramExit
}
