/*
 * Pins the exact German progress text, with its digit grouping and decimal comma, for a capture
 * waiting for its trigger and for one writing.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app/progress_line.h"

namespace {

TEST(ProgressLine, ShowsTheWaitOrTheSamplesWritten) {
  SamplingProgress waiting{true, 1234567, 0, Duration::Milliseconds(2500)};
  EXPECT_EQ(ProgressText(waiting), "warte auf Trigger … 2,5 s, 1.234.567 Abtastwerte gelesen");
  // The rate comes from the 40,000,000 samples read in 1 s, the count from the 39,000,000 written.
  SamplingProgress capturing{false, 40000000, 39000000, Duration::Seconds(1)};
  EXPECT_EQ(ProgressText(capturing), "39.000.000 Abtastwerte, 1,0 s, 40,0 Mio./s");
}

}  // namespace
