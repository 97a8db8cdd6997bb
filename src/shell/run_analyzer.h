#pragma once
struct Analyzer;
// Start-up, then for ever the full redraw and the main loop; ends by ProgramExit.
[[noreturn]] void RunAnalyzer(Analyzer& a);
