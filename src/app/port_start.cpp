/*
 * Reports setbacks that start-up survives as lines on `err` and hands those that end it back to
 * the caller.
 */
#include "app/port_start.h"

#include "core/failure_text.h"
#include "ports/source_selection.h"

Result<std::unique_ptr<PortSource>> OpenPortFor(const char* setting, Clock& clock, std::ostream& err) {
  LPT_ASSIGN_OR_RETURN(OpenedSource opened, OpenPortSource(setting, clock));
  if (!opened.portTried.ok())
    err << "lptanalyzer: " << PassedOverText(opened.portTried.WhatFailed(), opened.source->Name()) << "\n";
  // Moved out last, since the line above still asks the source its name.
  return std::move(opened.source);
}

Result<std::unique_ptr<SamplingThreads>> StartSamplingFor(Clock& clock, std::ostream& err, bool quiet) {
  Result<std::unique_ptr<SamplingThreads>> threads = SamplingThreads::Start(clock);
  // `threads` is tested first: a failed start has no report.
  if (threads && !(*threads)->Report().granted.ok() && !quiet)
    err << "lptanalyzer: " << FailureText((*threads)->Report().granted.WhatFailed()) << "\n";
  return threads;
}
