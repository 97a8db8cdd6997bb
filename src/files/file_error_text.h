#pragma once
// The system's reason for a failed file operation, in German (UTF-8), for the terminal and the
// window's title: the reasons the system gives most often have texts of their own, any other is
// the system's own text.
#include <string>

// `error` is an errno value. `writing`: the failure came from creating or writing a file, where a
// missing entry can only be the directory.
std::string FileErrorReason(int error, bool writing);
