#pragma once
// The temporary files being written right now, known to the signal handlers: a process that a
// second stop signal ends at once removes them on its way out (signals/process_signals.h), so that
// no hidden ".NAME.XXXXXX" is left beside the name it was to become.
#include <string>

// Notes a temporary file that now exists; returns its slot for ForgetTemporaryFile (-1 when every
// slot is taken: far more files than the program ever writes at once, and then it is not noted).
int NoteTemporaryFile(const std::string& path);
// The file of that slot is gone or has its final name.
void ForgetTemporaryFile(int slot);
// Removes every noted file. Safe in a signal handler (unlink only).
void RemoveTemporaryFilesNow();
