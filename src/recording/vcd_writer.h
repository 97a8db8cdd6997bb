#pragma once
// A capture as a Value Change Dump, the text format that waveform viewers and protocol decoders
// read. Each sample is stamped with its own time (measured, or the period times its index); the
// time unit is the coarsest that keeps every stamp within 5 % of a sample period of its time.
// The header and the change encoding are those of vcd_stream.h, which a streamed capture shares.
#include <cstdint>
#include <string>

#include "core/capture.h"
#include "core/wall_time.h"
#include "recording/vcd_stream.h"

// The coarsest unit in which every sample's stamp (and the end) lies within 5 % of the mean
// sample period of its time: a decoder expands a dump to one sample per unit, so a needlessly fine
// unit only makes it slow.
VcdTimescale ChooseTimescale(const SampleTiming& timing);
// The same with the allowed error given.
VcdTimescale ChooseTimescale(const SampleTiming& timing, Duration tolerance);

// The header of the dump of a whole capture: its mean period, trigger and gaps.
VcdHeaderInfo WholeCaptureHeader(const Capture& capture, const WallTime& date, const VcdTimescale& scale);

// The dump of a capture with `date` in the header.
std::string WriteVcd(const Capture& capture, const WallTime& date);

// Writes the dump to `path`, replacing an existing file atomically. Returns 0 or the errno of the
// failing step.
int WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date);
