#include "ports/realtime_missing_step.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/failure.h"

namespace {

// The group that owns the ports (ppdev's /dev/parportN), for which the README writes the limits.
constexpr const char* kPortGroup = "lp";
constexpr const char* kLimitsFile = "/etc/security/limits.conf";
constexpr const char* kLimitsFolder = "/etc/security/limits.d";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of limits.conf and of every *.conf in limits.d, as pam_limits reads them.
std::string LimitsText() {
  std::string text = ReadAll(kLimitsFile);
  if (DIR* folder = opendir(kLimitsFolder)) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name.size() > 5 && name.ends_with(".conf")) {
        text += '\n';
        text += ReadAll(std::string(kLimitsFolder) + "/" + name);
      }
    }
    closedir(folder);
  }
  return text;
}

// The names of the groups the database gives `user` (primary `primary`): those of the next login.
std::vector<std::string> DatabaseGroups(const char* user, gid_t primary) {
  int count = 64;
  std::vector<gid_t> ids(static_cast<size_t>(count));
  if (getgrouplist(user, primary, ids.data(), &count) < 0) {
    ids.resize(static_cast<size_t>(count));
    if (getgrouplist(user, primary, ids.data(), &count) < 0) count = 0;
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    if (const group* g = getgrgid(ids[static_cast<size_t>(i)])) names.emplace_back(g->gr_name);
  return names;
}

}  // namespace

bool LimitsGrantRtprio(const std::string& text, const std::string& user, const std::vector<std::string>& groups) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string domain, type, item, value;
    if (!(words >> domain >> type >> item >> value)) continue;
    if (item != "rtprio" || (type != "soft" && type != "hard" && type != "-")) continue;
    const bool forUser = domain == "*" || domain == user ||
                         (domain.size() > 1 && domain[0] == '@' &&
                          std::find(groups.begin(), groups.end(), domain.substr(1)) != groups.end());
    if (!forUser) continue;
    char* end = nullptr;
    const long priority = std::strtol(value.c_str(), &end, 10);
    if ((value == "unlimited" || value == "infinity") || (end && *end == '\0' && priority > 0)) return true;
  }
  return false;
}

int MissingRealtimeStep() {
  const passwd* me = getpwuid(getuid());
  const group* lp = getgrnam(kPortGroup);
  const std::string user = me ? me->pw_name : "";
  const std::vector<std::string> groups = me ? DatabaseGroups(me->pw_name, me->pw_gid) : std::vector<std::string>{};
  const bool inDatabase = lp && std::find(groups.begin(), groups.end(), kPortGroup) != groups.end();
  // The limits as they would be at the next login: the user's groups then, lp among them once joined.
  std::vector<std::string> nextGroups = groups;
  if (!inDatabase) nextGroups.emplace_back(kPortGroup);
  const bool limitsFile = LimitsGrantRtprio(LimitsText(), user, nextGroups);
  if (!inDatabase) return limitsFile ? refusal::kJoinGroup : refusal::kJoinGroupAndLimit;
  if (!limitsFile) return refusal::kWriteLimits;
  // In the group and the file there, and still RLIMIT_RTPRIO 0: the session began before (a group
  // joined, a file written count from the next login on), or PAM does not apply pam_limits to it.
  return refusal::kLogInAgain;
}
