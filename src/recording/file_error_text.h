#pragma once
// The system's reason for a failed file operation, in German (UTF-8), for the terminal.
#include <string>

// `error` is an errno value. `writing`: the failure came from creating or writing a file, where a
// missing entry can only be the directory.
std::string FileErrorReason(int error, bool writing);
