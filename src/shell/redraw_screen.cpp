#include "shell/redraw_screen.h"
// Work in progress.
#include "shell/analyzer.h"
const std::array<std::string_view, 12> PanelLabels = {
    " TRIGG", " START", "  LOAD", "  SAVE", "    UP", "   DOWN",
    "  ZEIT", "  EICH.", " RAST+", " RAST-", "  DIR  ", " QUIT "};
void RedrawScreen(Analyzer&) {}
