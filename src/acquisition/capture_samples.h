#pragma once
#include <cstdint>

#include "acquisition/long_capture.h"
#include "core/port_lines.h"

struct Analyzer;
// Fills image offsets 16..64,911 with 64,896 readings of the status port, each followed by a busy
// countdown of delayCount steps; arguments pass through the parameter block at 0040:00E0. The
// reads run through the sampler on the threads that read the port, into the capture image; the
// capture's time line goes to a.captureTimeLine. When the port fails the image keeps its samples,
// a.portFault says why, and the result is false. A capture that runs long shows its progress
// (after `screenFirst`, if given) and can be left (acquisition/long_capture.h): the image then
// keeps its samples too, the window's title says how far it came, and the result is false.
bool CaptureSamples(Analyzer& a, uint16_t delayCount, ScreenFirst screenFirst = nullptr);

// The same capture, begun as soon as one of the screen's lines changes from `reference` (TRIGG's
// wait): the wait for at most one short stretch of reads. `reference` moves on to the last reading.
enum class ChangeCapture { Captured, NoChangeYet, PortFailed, Left };
ChangeCapture CaptureSamplesOnChange(Analyzer& a, uint16_t delayCount, PortSample& reference);
