#pragma once
// The progress of a command-line capture on the terminal, one line rewritten in place a few times
// a second: "1.234.567 Abtastwerte, 3,2 s, 38,5 Mio./s", or while it waits for the trigger
// "warte auf Trigger … 3,2 s, 1.234.567 Abtastwerte gelesen". German numbers: a dot between
// thousands, a decimal comma.
#include <cstdint>
#include <string>

#include "acquisition/stream_capture.h"

std::string GermanCount(uint64_t n);
// Seconds with one decimal ("3,2 s"), or milliseconds below one second ("130 ms").
std::string GermanSeconds(Duration d);
// A short span as a German reader writes it: "51 µs", "4,4 ms", "1,2 s".
std::string GermanShortTime(Duration d);
// Samples per second: "38,5 Mio./s", "500.000/s".
std::string GermanRate(uint64_t samples, Duration d);
std::string ProgressText(const StreamProgress& p);
