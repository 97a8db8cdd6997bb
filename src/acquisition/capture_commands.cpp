#include "acquisition/capture_commands.h"
// Work in progress.
#include "shell/analyzer.h"
void ImmediateCapture(Analyzer&) {}
void TriggeredCapture(Analyzer&) {}
