#pragma once
// A whole capture as a Value Change Dump, for tests and benchmarks that compare or time the text
// of the dump: the VCD format of the list of output formats, as F12 and --vcd write it.
#include <string>

#include "capture/output_format.h"
#include "core/capture.h"
#include "core/wall_time.h"

inline std::string WriteVcd(const Capture& capture, const WallTime& date) {
  return WriteCapture(*FormatNamed("vcd"), capture, date);
}
