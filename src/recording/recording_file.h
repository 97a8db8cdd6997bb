#pragma once
// SAVE's and LOAD's files: a recording (capture/recording_format.h) of the capture image.
#include <optional>
#include <string>

#include "capture/recording_format.h"

struct Analyzer;

// The file operations of SAVE and LOAD, through the byte-access segment at offset 0. They return 0
// or the program's error number (the caller reports it). The name is a CP437 DOS name; an existing
// file matching it case-insensitively is the one replaced or read. WriteRecording replaces the file
// atomically: after a failure the old file is as it was. ReadRecording changes the image only when
// the whole file was read and is a recording; then the whole image is the file's, zero where the
// file does not reach, and `shortfall` says what it lacked (nothing for a whole recording).
int WriteRecording(Analyzer& a, const std::string& name);
int ReadRecording(Analyzer& a, const std::string& name, std::optional<std::string>& shortfall);
