#pragma once
// F12 in the running program: the current capture image as a Value Change Dump in the current
// directory, with the current time per sample as the time scale. The platform answers the key
// (like Print Screen), so the main loop never sees it and nothing on the screen changes.
#include <string>

#include "core/wall_time.h"

struct Analyzer;

// "lpt-YYYYMMDD-HHMMSS.vcd" for the given local time.
std::string CaptureExportName(const WallTime& t);
// Writes the capture image now, named after pc.host.LocalTime(), replacing a file of that name
// atomically. Returns 0 or the errno of the failing step; a failure is reported on the terminal.
int ExportCapture(Analyzer& a);
// Makes F12 run ExportCapture(a).
void InstallCaptureExport(Analyzer& a);
