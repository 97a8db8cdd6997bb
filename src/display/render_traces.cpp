#include "display/render_traces.h"

#include <cstdint>
#include <string_view>

#include "analyzer/analyzer.h"
#include "core/capture_layout.h"
#include "core/port_lines.h"
#include "analyzer/screen_layout.h"

namespace {
// The highest image offset a column may show: one byte past the image, still inside the buffer
// (which start-up zero-filled and nothing ever writes there).
constexpr int32_t kLastShownOffset = kCaptureImageBytes;
constexpr int32_t kClampedViewStart = 63000;
constexpr uint8_t kBaselineColour = 2;

// Each string starts and ends with the pen on the baseline pixel of the column, except the channel
// strings, which each climb five pixels so that every channel keeps its own height.
constexpr std::string_view kMarkerLine = "c7d9u40d31";
constexpr std::string_view kShortTick = "c2 d5 u5";
constexpr std::string_view kLongTick = "c2 d9 u9";
// One string a channel of the screen, from Select (blue) to Busy (red).
constexpr std::string_view kChannelHigh[] = {"c1u5", "c2u5", "c3u5", "c4u5"};
static_assert(std::size(kChannelHigh) == kScreenLineCount);
constexpr std::string_view kChannelLow = "bu5";
}  // namespace

void RenderTraces(Analyzer& a) {
  AnalyzerState& s = a.state;
  if (s.viewStart > kLastShownOffset) s.viewStart = kClampedViewStart;
  if (s.viewStart < 0) s.viewStart = 0;

  // Left on the image on purpose: the next access by offset (the load command among them) relies on it.
  a.pc.memory.SetByteAccessSegment(static_cast<uint16_t>(s.imageSegment));

  Pen& pen = a.pc.pen;
  const ConventionalMemory& memory = a.pc.memory;
  const int32_t stride = s.stride;
  const int32_t markerSlot = s.markerSlot;
  int32_t position = 0;
  int32_t offset = s.viewStart;

  for (int band = 0; band < kBandCount; ++band) {
    const int y = kBandHeight * (band + 1);
    for (int x = 0; x < kTraceColumns; ++x) {
      pen.PlotPoint(x, y, kBaselineColour);
      if (position == markerSlot) pen.DrawCommands(kMarkerLine);
      if (position % 10 == 0) pen.DrawCommands(kShortTick);
      if (position % 100 == 0) pen.DrawCommands(kLongTick);
      const uint8_t value = memory.PeekByte(static_cast<uint32_t>(offset));
      for (size_t channel = 0; channel < kScreenLineCount; ++channel) {
        const bool high = (value >> kScreenChannels[channel]->bit) & 1;
        pen.DrawCommands(high ? kChannelHigh[channel] : kChannelLow);
      }
      ++position;
      offset += stride;
      if (offset > kLastShownOffset) return;
    }
  }
}
