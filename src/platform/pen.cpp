#include "platform/pen.h"
// Work in progress: the drawing-command interpreter.
void Pen::DrawCommands(std::string_view) {}
void Pen::PlotPoint(int, int, uint8_t) {}
