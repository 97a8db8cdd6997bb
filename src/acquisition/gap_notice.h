#pragma once
struct Analyzer;
// After a capture in which the system held the reads up: the window's title says so for a few
// seconds (and the terminal gets the line), so that a user knows that the traces have a stretch
// in which nothing was read. The screen stays as it is.
void TellCaptureGaps(Analyzer& a);
