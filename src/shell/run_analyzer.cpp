/*
 * Runs start-up once, then alternates a full redraw with one handled click.
 */
#include "shell/run_analyzer.h"

#include "analyzer/analyzer.h"
#include "shell/main_loop.h"
#include "shell/redraw_screen.h"
#include "shell/start_up.h"

void RunAnalyzer(Analyzer& a) {
  StartUp(a);
  for (;;) {
    RedrawScreen(a);
    MainLoop(a);
  }
}
