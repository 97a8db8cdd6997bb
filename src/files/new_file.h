#pragma once
// Files that never replace another: each export (Print Screen, F12) is a file of its own, even
// when several are written within the second their name is stamped with, and even when another
// running analyser writes into the same directory.
#include <cstdint>
#include <span>
#include <string>

#include "core/failure.h"

struct NewFile {
  Result<void> written;   // ok, or the failing step's failure
  std::string path;  // the name written; empty after a failure, unless only the directory's flush failed
};

// The name for number n of a stem: "STEM.EXT" for 1, then "STEM-2.EXT", "STEM-3.EXT", …
std::string NumberedName(const std::string& stem, const std::string& extension, int n);

// Writes `data` under the first of NumberedName(stem, extension, 1, 2, …) that does not exist.
// The data goes to a temporary file in the same directory and is flushed to the disk; the
// temporary file is then given the free name in one step that fails when the name exists
// (a rename that does not replace, or a hard link where the file system has no such rename), so
// no two writers can take the same name and no half-written file ever stands under it. Finally
// the directory is flushed. After a failure no file is left behind (EEXIST: every number up to a
// limit far above any second's worth of presses was taken). Failures name STEM.EXT.
NewFile WriteNewFile(const std::string& stem, const std::string& extension, std::span<const uint8_t> data);
