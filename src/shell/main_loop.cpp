#include "shell/main_loop.h"
// Work in progress.
#include "shell/analyzer.h"
void MainLoop(Analyzer&) {}
void ReadMouse(Analyzer&) {}
int ButtonAt(int, int) { return 0; }
std::string LabelOfButton(int) { return {}; }
void DispatchCommand(Analyzer&) {}
