#include "display/view_navigation.h"

#include <cstdint>

#include "analyzer/analyzer.h"

namespace {
// The largest zoom: doubling it would not fit the signed 16-bit field, and the renderer needs a
// positive stride to keep its reads inside the capture buffer.
constexpr int16_t kLargestStride = 16384;
// One scroll step: 2,000 trace positions, a little over three bands.
constexpr int32_t kScrollPositions = 2000;
}  // namespace

void DoubleStride(Analyzer& a) {
  if (a.state.stride < kLargestStride) a.state.stride = static_cast<int16_t>(a.state.stride * 2);
}

void HalveStride(Analyzer& a) {
  if (a.state.stride > 1) a.state.stride = static_cast<int16_t>(a.state.stride / 2);
}

// The step is formed at 32 bits so that 2,000 x 16,384 does not wrap; the renderer's clamp brings
// the view back into the image at the next redraw.
void ScrollDown(Analyzer& a) { a.state.viewStart += kScrollPositions * int32_t{a.state.stride}; }

void ScrollUp(Analyzer& a) { a.state.viewStart -= kScrollPositions * int32_t{a.state.stride}; }
