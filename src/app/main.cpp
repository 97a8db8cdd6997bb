// lptanalyzer: the process's signals, the command-line jobs, or the start-up of the window and
// the emulated PC, the analyser's run and the process exit (also after SIGTERM, SIGINT, SIGHUP or
// SIGQUIT: files/process_signals.h).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/failure_text.h"
#include "host/scale_setting.h"
#include "host/sdl_host.h"
#include "files/process_signals.h"
#include "pc/machine.h"
#include "ports/sampling_threads.h"
#include "ports/source_selection.h"
#include "core/program_exit.h"
#include "recording/capture_export.h"
#include "app/command_line.h"
#include "app/exit_status.h"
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
    // What no job reports itself (the sampling threads could not be started).
    std::cerr << "lptanalyzer: " << e.what() << "\n";
    return 1;
  }
  const ScaleSetting scale = ParseScaleSetting(std::getenv("LPTANALYZER_SCALE"));
  if (!scale.complaint.empty()) std::cerr << "lptanalyzer: " << scale.complaint << "\n";

  std::unique_ptr<SdlHost> host;
  try {
    host = std::make_unique<SdlHost>(scale.scale);
  } catch (const std::runtime_error& e) {
    std::cerr << "lptanalyzer: " << e.what() << "\n";
    return 1;
  }
  auto pc = std::make_unique<Machine>(*host);

  auto opened = OpenPortSource(window.port ? window.port->c_str() : std::getenv("LPTANALYZER_PORT"), *host);
  if (!opened) {
    host->Shutdown();
    std::cerr << "lptanalyzer: " << FailureText(opened.Why()) << "\n";
    // A stop signal that ended the wait for the port ends the program as the signal does.
    const bool stopped = opened.Why().operation == Operation::WaitForPort && opened.Why().error == EINTR;
    return stopped ? InterruptedStatus() : 1;
  }
  // The port was not chosen, only hoped for: the terminal says what runs instead, and why.
  if (opened->portPassedOver)
    std::cerr << "lptanalyzer: " << PassedOverText(*opened->portPassedOver, opened->source->Name()) << "\n";
  pc->ports.AttachStatusSource(PortBus::kPrinterStatusPort, std::move(opened->source));
  // The port is read on threads of its own, at real-time priority where the system grants it.
  SamplingThreads sampling(*host);
  pc->sampling = &sampling;
  if (!sampling.NotGrantedText().empty()) std::cerr << "lptanalyzer: " << sampling.NotGrantedText() << "\n";

  auto analyzer = std::make_unique<Analyzer>(*pc);
  InstallCaptureExport(*analyzer);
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
