#pragma once
// What Print Screen and F12 share: a new file in the current directory named after the local time
// ("lpt-YYYYMMDD-HHMMSS.png", numbered -2, -3, … when the name of that second is taken, never
// replacing a file), and a notice that tells the person at the machine what became of it.
#include <cstdint>
#include <span>
#include <string>

#include "core/wall_time.h"
#include "files/new_file.h"

class Host;

// "lpt-YYYYMMDD-HHMMSS" for the given local time.
std::string ExportStem(const WallTime& t);

// The notice for an export that was to be named `wanted`: "NAME geschrieben", or
// "WANTED nicht geschrieben: REASON" (German reasons, core/failure_text.h).
std::string ExportNotice(const std::string& wanted, const NewFile& file);

// Writes `data` as the export of moment `t` with `extension` (".png", ".vcd") and shows the notice
// on the host. Returns what was written, or why not.
NewFile WriteExport(Host& host, const WallTime& t, const std::string& extension, std::span<const uint8_t> data);
