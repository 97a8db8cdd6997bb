#pragma once
#include <string>
struct Analyzer;
// Polls mouse, readouts and keyboard about ten times a second until a click has been handled
// (then returns, and the caller redraws); ends the program on ESC and QUIT.
void MainLoop(Analyzer& a);
void ReadMouse(Analyzer& a);
int ButtonAt(int x, int y);
std::string LabelOfButton(int n);
void DispatchCommand(Analyzer& a);
