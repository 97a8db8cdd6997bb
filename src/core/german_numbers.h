#pragma once
// Numbers and times as a German reader writes them, for the terminal and the window's title: a dot
// between thousands, a decimal comma.
#include <cstdint>
#include <string>

#include "core/duration.h"

std::string GermanCount(uint64_t n);
// A count of samples with the noun in its number: "1 Abtastwert", "64.896 Abtastwerte"; after a
// preposition that takes the dative ("nach 1 Abtastwert", "nach 2.017 Abtastwerten").
std::string GermanSamples(uint64_t n);
std::string GermanSamplesDative(uint64_t n);
// Seconds with one decimal ("3,2 s"), or milliseconds below one second ("130 ms").
std::string GermanSeconds(Duration d);
// A short span: "51 µs", "4,4 ms", "1,2 s".
std::string GermanShortTime(Duration d);
// Samples per second: "38,5 Mio./s", "500.000/s".
std::string GermanRate(uint64_t samples, Duration d);
