#pragma once
// A rename puts the new name into the directory, but only in memory: until the directory itself
// reaches the disk, a power cut can bring back the old entry (or none). Writers that rename call
// this after the rename.
#include <string>

#include "core/failure.h"

// Flushes the directory that holds `path` (its part before the last '/', else the current
// directory) to the disk; a failed flush names `subject`. A directory that cannot be opened for
// reading (write and search permission only) and a file system that does not flush directories
// count as done: nothing more can be done there, and the file is in place.
Result<void> SyncDirectoryOf(const std::string& path, const std::string& subject);
