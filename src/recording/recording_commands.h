#pragma once
#include <string>
#include <string_view>
struct Analyzer;
void SaveCommand(Analyzer& a);       // "  SAVE"
void LoadCommand(Analyzer& a);       // "  LOAD"
void DirectoryCommand(Analyzer& a);  // "  DIR  "
std::string UpperCaseText(std::string_view text);
