#include "app/progress_line.h"

#include "core/german_numbers.h"

std::string ProgressText(const StreamProgress& p) {
  if (p.waiting)
    return "warte auf Trigger … " + GermanSeconds(p.elapsed) + ", " + GermanCount(p.taken) + " Abtastwerte gelesen";
  return GermanCount(p.written) + " Abtastwerte, " + GermanSeconds(p.elapsed) + ", " + GermanRate(p.taken, p.elapsed);
}
