/*
 * Hands out the build's version constant through one plain function.
 */
#include "core/version.h"

#include "core/version_number.h"

std::string_view ProgramVersion() { return kVersionNumber; }
