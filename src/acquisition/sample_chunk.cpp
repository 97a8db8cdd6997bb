/*
 * Finds the neighbouring marks that enclose a sample and interpolates between them.
 */
#include "acquisition/sample_chunk.h"

Duration SampleChunk::TimeOf(uint64_t i) const {
  for (size_t k = 1; k < marks.size(); ++k) {
    const TimeMark& a = marks[k - 1];
    const TimeMark& b = marks[k];
    // A sample on an inner mark is left to the next pair, so where two inner marks share a sample
    // number the later time counts.
    if (i < b.sample || (i == b.sample && k + 1 == marks.size())) {
      const auto span = static_cast<int64_t>(b.sample - a.sample);
      if (span == 0) return a.time;
      return a.time + (b.time - a.time).Scaled(static_cast<int64_t>(i - a.sample), span);
    }
  }
  return marks.empty() ? Duration() : marks.back().time;
}
