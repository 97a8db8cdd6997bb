#include "shell/redraw_screen.h"

#include "core/cp437.h"
#include "core/failure_text.h"
#include "analyzer/screen_layout.h"
#include "display/render_traces.h"
#include "analyzer/analyzer.h"

namespace {
// Labels before the break to the lower panel row.
constexpr int kUpperRowLabels = 10;

constexpr std::string_view kTitleFrame = "c3 bm50,16 r540 u16 l540 d16";
constexpr std::string_view kPanelBox = "c7 bm0,410 r500 d60 l500 u60";
constexpr std::string_view kPanelDivider = "bm0,440 r500 bm0,470";
// Starts where the divider string leaves the pen, (0, 470): the eleven verticals, joined by pieces
// of the box's top and bottom edges.
constexpr std::string_view kPanelColumns =
    "u60r50d60r50u60r50d60r50u60r50d60r50u60r50d60r50u60r50d60r50u60";
}  // namespace

void RedrawScreen(Analyzer& a) {
  TextConsole& console = a.pc.console;
  Pen& pen = a.pc.pen;

  console.SetColours(7, 0);
  console.ClearScreen();
  console.Locate(1, 10);
  // A port that failed is told where the title stands, until a capture works again.
  console.PrintText(a.portReading.ok() ? a.state.titleLine
                                        : Utf8ToCp437(FailureText(a.portReading.WhatFailed())).substr(0, kTitleLineMax));
  pen.DrawCommands(kTitleFrame);

  RenderTraces(a);

  // The labels are printed back to back; each word lands inside its 50-pixel button and every grid
  // line drawn afterwards crosses a blank cell.
  console.Locate(27, 1);
  console.SetColours(12);
  int printed = 0;
  for (const std::string_view label : PanelLabels) {
    console.PrintText(label);
    ++printed;
    if (printed == kUpperRowLabels) console.Locate(29, 1);
    if (label == Label::kQuit) break;
  }

  pen.DrawCommands(kPanelBox);
  pen.DrawCommands(kPanelDivider);
  pen.DrawCommands(kPanelColumns);

  a.state.commandLabel.clear();
  a.pc.mouse.ShowPointer();
}
