#include "shell/start_up.h"
// Work in progress.
#include "shell/analyzer.h"
void StartUp(Analyzer&) {}
