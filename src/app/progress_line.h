#pragma once
// The progress of a command-line capture on the terminal, one line rewritten in place a few times
// a second: "1.234.567 Abtastwerte, 3,2 s, 38,5 Mio./s", or while it waits for the trigger
// "warte auf Trigger … 3,2 s, 1.234.567 Abtastwerte gelesen".
#include <string>

#include "capture/stream_capture.h"
#include "core/german_numbers.h"

std::string ProgressText(const SamplingProgress& p);
