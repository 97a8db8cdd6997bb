#include "ports/realtime_missing_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// pam_limits' lines as the README and administrators write them: whether one gives this user
// rtprio above 0, for the user, a group of theirs or everyone, as a soft or a hard limit.
TEST(LimitsGrantRtprio, ReadsTheLinesPamLimitsReads) {
  const std::vector<std::string> groups = {"anna", "lp"};
  const struct {
    const char* text;
    bool grants;
  } cases[] = {
      {"@lp - rtprio 50\n@lp - memlock unlimited\n", true},
      {"@lp hard rtprio 20", true},
      {"@lp soft rtprio 20", true},
      {"anna - rtprio 10", true},
      {"*   -   rtprio   unlimited", true},
      {"\t@lp\t-\trtprio\t1  # for the analyser", true},
      {"@lp - rtprio 0", false},                    // 0 is no grant
      {"@lp - memlock unlimited", false},           // another limit
      {"@audio - rtprio 95", false},                // a group the user is not in
      {"ben - rtprio 50", false},                   // another user
      {"# @lp - rtprio 50", false},                 // a comment
      {"@lp - rtprio", false},                      // no value
      {"@lp - rtprio 5x", false},                   // no number
      {"@lp nice rtprio 50", false},                // no limit type
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LimitsGrantRtprio(c.text, "anna", groups), c.grants) << c.text;
}
