#pragma once
struct Analyzer;
// Allocates the capture buffer, sets the start values and the banner, enters the graphics screen,
// resets the mouse ("*** Maus fehlt ! ***" and the end when none answers) and takes the first capture.
void StartUp(Analyzer& a);
