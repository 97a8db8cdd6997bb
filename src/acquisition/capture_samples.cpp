#include "acquisition/capture_samples.h"
// Work in progress.
#include "shell/analyzer.h"
void CaptureSamples(Analyzer&, uint16_t) {}
