#include "recording/recording_file.h"
// Work in progress.
std::vector<uint8_t> EncodeRecording(const uint8_t*, uint16_t) { return {}; }
int DecodeRecording(std::span<const uint8_t>, uint8_t*) { return 54; }
int WriteRecording(Analyzer&, const std::string&) { return 51; }
int ReadRecording(Analyzer&, const std::string&) { return 51; }
