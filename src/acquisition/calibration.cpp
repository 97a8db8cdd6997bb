#include "acquisition/calibration.h"
// Work in progress.
#include "shell/analyzer.h"
void CalibrateTimeBase(Analyzer&) {}
