#pragma once
#include <cstdint>
struct Analyzer;
void CalibrateTimeBase(Analyzer& a);  // "  EICH."

// The measured sample period in whole microseconds from the passes counted in 30 seconds:
// max(1, round(30,000,000 / (64,896 x passCount))), ties to even. passCount > 0.
int32_t TimePerSampleFromPasses(uint32_t passCount);
