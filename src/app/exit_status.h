#pragma once
// The exit statuses of the command-line jobs: 0 done, 1 a file could not be read or written or is
// no recording, or the port failed; 2 the command line itself is wrong; 3 no trigger came within
// a capture's --timeout; 130 a capture that was to take a count or a time was ended early by
// Ctrl-C or SIGTERM (128 + SIGINT, as a shell reports a program that the interrupt ended).
constexpr int kExitFileError = 1;
constexpr int kExitUsageError = 2;
constexpr int kExitNoTrigger = 3;
constexpr int kExitInterrupted = 130;
