#include "core/version.h"

const char* ProgramVersion() { return LPT_VERSION; }
