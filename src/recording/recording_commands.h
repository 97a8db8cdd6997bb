#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Analyzer;
struct DirectoryListing;

void SaveCommand(Analyzer& a);       // "  SAVE"
void LoadCommand(Analyzer& a);       // "  LOAD"
void DirectoryCommand(Analyzer& a);  // "  DIR  "
std::string UpperCaseText(std::string_view text);

// The screen lines of DIR for a listing of the recording files, in the manner of the German DOS
// "dir": header, one line per file, totals and free bytes.
std::vector<std::string> DirectoryListingLines(const DirectoryListing& listing);
// A number with '.' between groups of three digits: 65008 -> "65.008".
std::string GroupedNumber(uint64_t value);
