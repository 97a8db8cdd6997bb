#include "recording/recording_commands.h"
// Work in progress.
#include "shell/analyzer.h"
void SaveCommand(Analyzer&) {}
void LoadCommand(Analyzer&) {}
void DirectoryCommand(Analyzer&) {}
std::string UpperCaseText(std::string_view t) { return std::string(t); }
