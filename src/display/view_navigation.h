#pragma once
struct Analyzer;
void DoubleStride(Analyzer& a);  // " RAST+"
void HalveStride(Analyzer& a);   // " RAST-"
void ScrollDown(Analyzer& a);    // "   DOWN"
void ScrollUp(Analyzer& a);      // "    UP"
