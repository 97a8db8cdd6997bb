#include "display/view_navigation.h"
// Work in progress.
#include "shell/analyzer.h"
void DoubleStride(Analyzer&) {}
void HalveStride(Analyzer&) {}
void ScrollDown(Analyzer&) {}
void ScrollUp(Analyzer&) {}
