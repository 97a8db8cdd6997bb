#pragma once
// The program's version, "1.0.0", as the build gives it.
const char* ProgramVersion();
