/*
 * Failures travel up through nested calls by way of Result, LPT_TRY and LPT_ASSIGN_OR_RETURN, and
 * these tests check what arrives at the top. Small helpers fail on demand with one shared failure,
 * and callers built on them either pass it on as it is or change one field on the way. The tests
 * then count the steps that ran and compare the failure that came out.
 */
#include "core/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

const Failure kDiskFull{Operation::WriteOutput, ENOSPC, "out.vcd"};

Result<void> Step(bool fails) {
  if (fails) return kDiskFull;
  return {};
}

Result<int> Count(bool fails) {
  if (fails) return kDiskFull;
  return 7;
}

// Two steps, each handed on; `steps` counts the ones that ran.
Result<void> TwoSteps(bool firstFails, bool secondFails, int& steps) {
  ++steps;
  // On failure this returns from TwoSteps at once, so steps stays 1 and the second step never
  // runs.
  LPT_TRY(Step(firstFails));
  ++steps;
  // The lambda edits the failure before it is handed on; a failure of the first step keeps its
  // empty detail.
  LPT_TRY(Step(secondFails), [](Failure& f) { f.detail = "second"; });
  return {};
}

// A value taken from a Result of another type, and handed on as a Result<std::string>.
Result<std::string> Doubled(bool fails) {
  LPT_ASSIGN_OR_RETURN(const int n, Count(fails), [](Failure& f) { f.subject = "count"; });
  return std::to_string(2 * n);
}

TEST(Result, StepsHandOnTheFirstFailureAndStopThere) {
  const struct {
    bool firstFails, secondFails;
    int steps;
    bool ok;
    std::string detail;  // the caller's context, where the second step failed
  } cases[] = {
      {false, false, 2, true, ""},
      {true, false, 1, false, ""},
      {true, true, 1, false, ""},
      {false, true, 2, false, "second"},
  };
  for (const auto& c : cases) {
    int steps = 0;
    const Result<void> done = TwoSteps(c.firstFails, c.secondFails, steps);
    EXPECT_EQ(steps, c.steps);
    ASSERT_EQ(done.ok(), c.ok);
    if (c.ok) continue;
    EXPECT_EQ(done.WhatFailed().error, ENOSPC);
    EXPECT_EQ(done.WhatFailed().subject, "out.vcd");
    EXPECT_EQ(done.WhatFailed().detail, c.detail);
  }
}

TEST(Result, AValueIsAssignedOrItsFailureHandedOnWithTheCallersContext) {
  const Result<std::string> good = Doubled(false);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "14");

  const Result<std::string> bad = Doubled(true);
  ASSERT_FALSE(bad.ok());
  // Operation and errno survive the change of result type; only the subject, "out.vcd" before, is
  // replaced.
  EXPECT_EQ(bad.WhatFailed(), (Failure{Operation::WriteOutput, ENOSPC, "count"}));
}

TEST(Result, FailuresOfTheSameKindCompareEqualAndSuccessEqualsSuccess) {
  EXPECT_EQ(Result<void>(), Result<void>());
  EXPECT_EQ(Result<void>(kDiskFull), kDiskFull);
  EXPECT_FALSE(Result<void>() == kDiskFull);
  EXPECT_FALSE(Result<void>(kDiskFull) == Result<void>());
}

TEST(ErrnoFailure, TakesTheReasonOfTheCallThatJustFailed) {
  // Set directly before the call, since other library calls in between could change errno.
  errno = EROFS;
  const Failure f = ErrnoFailure(Operation::OpenOutput, "out.vcd");
  EXPECT_EQ(f, (Failure{Operation::OpenOutput, EROFS, "out.vcd"}));
}

}  // namespace
