#pragma once
// The one record of the analyser's long-lived data. Text fields are CP437 byte strings.
#include <cstdint>
#include <string>

#include "core/duration.h"

struct AnalyzerState {
  int16_t inputPort = 0;       // port sampled: the printer status register 0x379
  Duration timePerSample;      // time per image offset in the time readouts (shown in whole us)
  int16_t stride = 0;          // image bytes between neighbouring trace columns (the zoom)
  int32_t viewStart = 0;       // image offset shown in the first column of the top band
  int32_t markerSlot = 0;      // trace position of the marker line
  int32_t markerTime = 0;      // time at the marker, fixed when it is placed
  int32_t cursorTime = 0;      // time at the pointer, recomputed every main-loop pass
  int16_t mouseX = 0;
  int16_t mouseY = 0;
  int16_t mouseButtons = 0;
  int16_t imageSegment = 0;    // paragraph of the capture image, set by every capture
  std::string commandLabel;
  std::string noteText;
  std::string fileName;
  std::string titleLine;
};
