#pragma once
// What lptanalyzer --help and --version print. The help's tables and numbers come from where they
// are defined: the port's lines from their table, the formats from their list, the defaults and
// limits from their constants.
#include <string>

std::string HelpText();
std::string VersionText();
