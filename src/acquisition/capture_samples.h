#pragma once
#include <cstdint>

#include "acquisition/long_capture.h"
#include "core/port_lines.h"

struct Analyzer;
// Fills image offsets 16..64,911 with 64,896 readings of the status port, each followed by a busy
// countdown of delayCount steps: the preparing half leaves the capture's four words in the
// parameter block at 0040:00E0, and the sampling half takes its arguments from there alone. The
// reads run through the same sampling drive and selection as a capture without a window
// (capture/sampling_drive.h), within the steps on the threads that read the port, into the capture
// image; the capture's time line
// goes to a.captureTimeLine, with the gaps the selection found in it to a.captureGaps. When the
// port fails the image keeps its samples, a.portReading says why, and the result is false. A capture
// that runs long shows its progress (after `screenFirst`, if given) and can be left
// (acquisition/long_capture.h): the image then keeps its samples too, the window's title says how
// far it came, and the result is false.
bool CaptureSamples(Analyzer& a, uint16_t delayCount, ScreenFirst screenFirst = nullptr);

// The same capture, begun at the first reading in which one of the screen's lines differs from
// `reference` (TRIGG: a trigger with no pretrigger, that reading is the capture's first sample and
// a.captureTrigger names it). The wait runs in short stretches on the threads that read the port;
// between them the host is served: the wait has no end of its own, ESC or a click leaves it without
// a capture (the click then acts in the main loop, as a click during a long capture does), closing
// the window ends the program; other keys stay for the main loop. A port that stops answering ends
// the wait (a.portReading says why). The result: whether a capture was taken.
bool CaptureSamplesOnChange(Analyzer& a, uint16_t delayCount, PortSample reference);
