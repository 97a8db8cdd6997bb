/*
 * Picks the longest of the capture's gaps and names it in a notice of the window's host; without a
 * time line or without gaps nothing is said.
 */
#include "acquisition/gap_notice.h"

#include "analyzer/analyzer.h"
#include "core/german_numbers.h"

void TellCaptureGaps(Analyzer& a) {
  const std::vector<Gap>& gaps = a.captureGaps;
  if (!a.captureTimeLine || gaps.empty()) return;
  // Of equally long gaps the first stays, since only a strictly longer one replaces it.
  const Gap* longest = &gaps.front();
  for (const Gap& gap : gaps)
    if (gap.length > longest->length) longest = &gap;
  const std::string where = " nach Abtastwert " + GermanCount(longest->firstSample);
  if (gaps.size() == 1) {
    a.pc.host.ShowNotice("Aufnahme mit Lücke: " + GermanShortTime(longest->length) + " ohne Lesen" + where, false);
  } else {
    a.pc.host.ShowNotice("Aufnahme mit " + GermanCount(gaps.size()) + " Lücken, die längste " +
                         GermanShortTime(longest->length) + where,
                         false);
  }
}
