#include "display/render_traces.h"
// Work in progress.
#include "shell/analyzer.h"
void RenderTraces(Analyzer&) {}
