#pragma once
// Why a user's process has no real-time priority of its own, as the step of the set-up that is
// missing (the group lp, a limits.d file that gives lp rtprio, a new login that applies both),
// from what the process can see: its groups (getgroups), the group database, RLIMIT_RTPRIO and the
// files pam_limits reads.
#include <string>
#include <vector>

// refusal::kJoinGroup, kJoinGroupAndLimit, kWriteLimits or kLogInAgain (core/failure.h).
int MissingRealtimeStep();

// True where the lines of a limits file (limits.conf(5)) give rtprio above 0 to the user `user`,
// to one of `groups` (as "@group") or to everyone ("*"), as a soft or a hard ("-") limit.
bool LimitsGrantRtprio(const std::string& text, const std::string& user, const std::vector<std::string>& groups);
