#pragma once
// The temporary files being written right now, known to the signal handlers: a process that a
// second stop signal ends at once removes them on its way out (signals/process_signals.h), so that
// no hidden ".NAME.XXXXXX" is left beside the name it was to become.
#include <string>

// Takes a slot for a temporary file about to be made, before it exists, so that no signal finds
// it made and not yet noted: while a slot is being filled, RemoveTemporaryFilesNow waits for it.
// The maker blocks the signals on its own thread around the making and NoteTemporaryFile (a
// handler on its own thread would wait for it for ever); a handler on another thread waits the
// moment that takes. Returns the slot, or -1 when every slot is taken (far more files than the
// program ever writes at once; the file is then not noted).
int ReserveTemporaryFile();
// Notes the file of a reserved slot, now made (`path`), or, with an empty path, that none was.
void NoteTemporaryFile(int slot, const std::string& path);
// The file of that slot is gone or has its final name.
void ForgetTemporaryFile(int slot);
// Removes every noted file. Safe in a signal handler (unlink only).
void RemoveTemporaryFilesNow();
