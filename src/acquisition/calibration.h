#pragma once
struct Analyzer;
void CalibrateTimeBase(Analyzer& a);  // "  EICH."
