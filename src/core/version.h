#pragma once
// The program's version as the build names it ("1.0.0"), shown by --version and written into
// every VCD header. Only version.cpp sees the generated number, so a new version recompiles that
// one file and relinks.
#include <string_view>

std::string_view ProgramVersion();
