#pragma once
// A capture as a Value Change Dump, the text format that waveform viewers and protocol decoders
// read. Each sample is stamped with its own time (measured, or the period times its index); the
// time unit is the coarsest that keeps every stamp within 5 % of a sample period of its time.
// A whole capture goes through the same sink as a stream (vcd_capture_sink.h), which writes a
// capture it holds whole exactly as this.
#include <cstdint>
#include <string>

#include "core/capture.h"
#include "core/failure.h"
#include "core/wall_time.h"
#include "capture/vcd_stream.h"

// The dump of a capture with `date` in the header.
std::string WriteVcd(const Capture& capture, const WallTime& date);

// Writes the dump to `path`, replacing an existing file atomically; the failure is the failing
// step's.
Result<void> WriteVcdFile(const std::string& path, const Capture& capture, const WallTime& date);
