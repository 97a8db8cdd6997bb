#pragma once
struct Analyzer;
// After a capture in which the system held the reads up (the gaps its selection marked): the
// window's title says so for a few seconds, so that a user knows that the traces have a stretch in
// which nothing was read. The screen stays as it is, and the terminal is spared a line for every
// capture of a busy machine.
void TellCaptureGaps(Analyzer& a);
