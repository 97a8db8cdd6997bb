/*
 * Words the progress by whether the capture still waits.
 */
#include "app/progress_line.h"

#include "core/german_numbers.h"

std::string ProgressText(const SamplingProgress& p) {
  if (p.waiting)
    return "warte auf Trigger … " + GermanSeconds(p.elapsed) + ", " + GermanSamples(p.taken) + " gelesen";
  // The rate counts samples taken, not written.
  return GermanSamples(p.written) + ", " + GermanSeconds(p.elapsed) + ", " + GermanRate(p.taken, p.elapsed);
}
