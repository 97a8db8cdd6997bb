#pragma once
// F12 in the running program: the current capture image as a Value Change Dump (or in another
// output format the window was started with: a sigrok session) in the current directory, each sample at its measured time (a loaded recording: the current time per sample). The platform answers the key
// (like Print Screen), so the main loop never sees it and nothing on the screen changes.
#include <string>

#include "capture/output_format.h"
#include "core/capture.h"
#include "core/wall_time.h"
#include "files/new_file.h"

struct Analyzer;

// The samples of the capture image (offsets 16 to 64,911) with their times: as measured when this
// run took them, else (a loaded recording) the current time per sample apart.
Capture CurrentCapture(Analyzer& a);

// "lpt-YYYYMMDD-HHMMSS.vcd" (the format's own ending) for the given local time: the name of an
// export, unless it is taken.
std::string CaptureExportName(const WallTime& t, const OutputFormat& format = DefaultFormat());
// Writes the capture image now as a new file named after pc.host.LocalTime() (numbered -2, -3, …
// when the name of that second is taken; no file is ever replaced) and shows the outcome as the
// host's notice. Returns the name written, or the failure of the failing step. Without a capture
// taken or loaded in this run nothing is written (refusal::kNothingToExport).
NewFile ExportCapture(Analyzer& a, const OutputFormat& format = DefaultFormat());
// Makes F12 run ExportCapture(a, format).
void InstallCaptureExport(Analyzer& a, const OutputFormat& format = DefaultFormat());
