#include "ports/sampling_threads.h"

#include <dirent.h>
#include <linux/capability.h>
#include <grp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/failure_text.h"
#include "ports/sampling_cpus.h"

namespace {

// A clock that only the steps move: the turns are counted in its time, so where the hand-over
// happens does not depend on how fast the machine runs the steps.
class StepClock : public Clock {
 public:
  uint64_t NowNs() override { return now_.load(std::memory_order_relaxed); }
  void SpinUntilNs(uint64_t t) override {
    if (t > NowNs()) now_.store(t, std::memory_order_relaxed);
  }
  void Advance(Duration d) { now_.fetch_add(static_cast<uint64_t>(d.Picoseconds() / 1000), std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> now_{5'000'000'000};
};

// The same turn and lead on a machine of any size (on two processors too, where the program's own
// turn is shorter).
SamplingThreads::Settings TurnOf(Duration turn, Duration lead, bool wantRealtime = true) {
  SamplingThreads::Settings settings;
  settings.turn = settings.sharedTurn = turn;
  settings.lead = settings.sharedLead = lead;
  settings.wantRealtime = wantRealtime;
  return settings;
}

bool ProcessorsTaken(const SamplingThreads& threads) {
  const auto& granted = threads.Report().granted;
  return !granted.ok() && granted.WhatFailed().operation == Operation::GrantRealtime &&
         granted.WhatFailed().error == refusal::kProcessorsTaken;
}

// The threads started as the program starts them; a start that fails ends the test program here,
// where the machine cannot start a thread at all. On two processors another test program (or an
// analyser) may hold them for a while: the start is tried again until it has them, for at most
// a minute, unless `waitForTheProcessors` is false (a test that holds them itself).
std::unique_ptr<SamplingThreads> Started(Clock& clock, SamplingThreads::Settings settings,
                                         bool waitForTheProcessors = true) {
  for (int attempt = 0;; ++attempt) {
    Result<std::unique_ptr<SamplingThreads>> started = SamplingThreads::Start(clock, settings);
    if (!started) {
      std::cerr << FailureText(started.WhatFailed()) << "\n";
      std::abort();
    }
    if (!waitForTheProcessors || !ProcessorsTaken(**started) || attempt == 3000) return std::move(*started);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// What the threads were not granted, as the terminal gets it ("" where they got everything).
std::string NotGrantedText(const SamplingThreads& threads) {
  const auto& granted = threads.Report().granted;
  return granted.ok() ? std::string() : FailureText(granted.WhatFailed());
}

int Policy() { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }

int AffinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  return CPU_COUNT(&set);
}

// The threads of this process other than the calling one, by name.
std::vector<std::pair<pid_t, std::string>> OtherThreads() {
  std::vector<std::pair<pid_t, std::string>> threads;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return threads;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t tid = std::stoi(entry->d_name);
    if (tid == gettid()) continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    threads.emplace_back(tid, name);
  }
  closedir(tasks);
  return threads;
}

char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// The "Locked:" size of the mapping that holds `address` (/proc/self/smaps), or -1.
long LockedKibOfMappingAt(uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from <= address && address < to;
    } else if (inside && line.rfind("Locked:", 0) == 0) {
      return std::stol(line.substr(7));
    }
  }
  return -1;
}

// On a sampling thread: waits (a bounded while) until the other sampling thread is running,
// spinning ready.
void WaitUntilTheOtherSamplerRuns() {
  pid_t other = 0;
  for (const auto& [tid, name] : OtherThreads()) {
    if (name.rfind("lpt-sampler-", 0) == 0) other = tid;
  }
  for (int i = 0; i < 5000 && other != 0 && ThreadState(other) != 'R'; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(SamplingThreads, StepsRunInOrderOnceEachOnTheSamplingThreadsAndSeeWhatTheOneBeforeWrote) {
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  const pid_t caller = gettid();
  for (const int steps : {400, 1, 250}) {
    // Plain memory on purpose: only the hand-over orders these writes between the threads.
    std::vector<int> order;
    int carried = 0, wrongCarry = 0;
    std::set<pid_t> tids;
    std::atomic<int> inside{0};
    int overlaps = 0;
    threads.Run([&] {
      if (inside.fetch_add(1) != 0) ++overlaps;
      if (carried != static_cast<int>(order.size())) ++wrongCarry;
      tids.insert(gettid());
      order.push_back(static_cast<int>(order.size()));
      carried = static_cast<int>(order.size());
      clock.Advance(Duration::Microseconds(100));
      inside.fetch_sub(1);
      // The long run goes on until the other thread has taken steps too (the cap only ends a
      // run that never hands over).
      const bool untilHandOver = steps == 400 && threads.HandsOver() && tids.size() < 2 && order.size() < 5'000'000;
      return static_cast<int>(order.size()) < steps || untilHandOver;
    });
    ASSERT_GE(order.size(), static_cast<size_t>(steps));
    if (steps != 400) {
      ASSERT_EQ(order.size(), static_cast<size_t>(steps));
    }
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i));
    EXPECT_EQ(wrongCarry, 0);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(tids.count(caller), 0u) << "a step ran on the caller's thread";
    EXPECT_LE(tids.size(), 2u);
    if (steps == 400 && threads.HandsOver()) {
      EXPECT_EQ(tids.size(), 2u) << order.size() << " steps in turns of 3 ms stayed on one thread";
    }
  }
}

TEST(SamplingThreads, HandsOverOnlyAfterATurnOfBusyTimeAndBackAndForth) {
  StepClock clock;
  const Duration turn = Duration::Milliseconds(10);
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(turn, Duration::Milliseconds(2)));
  SamplingThreads& threads = *threadsStarted;
  struct Stretch {
    pid_t tid;
    uint64_t startNs;
    uint64_t steps;
  };
  std::vector<Stretch> stretches;
  const uint64_t runStartNs = clock.NowNs();
  uint64_t steps = 0;
  // Enough stretches to see the turn taken back; the cap only ends a run that never hands over.
  const size_t wanted = threads.HandsOver() ? 5 : 1;
  const uint64_t cap = threads.HandsOver() ? 50'000'000 : 200;
  threads.Run([&] {
    const pid_t tid = gettid();
    if (stretches.empty() || stretches.back().tid != tid) stretches.push_back({tid, clock.NowNs(), 0});
    // The other thread is called after 8 ms of the turn (the turn less the lead). In the 9th
    // step it is given the time to spin ready, so that a hand-over before the turn is over
    // would happen right after this step.
    if (++stretches.back().steps == 9 && threads.HandsOver()) WaitUntilTheOtherSamplerRuns();
    ++steps;
    clock.Advance(Duration::Milliseconds(1));
    return stretches.size() <= wanted && steps < cap;
  });
  ASSERT_FALSE(stretches.empty());
  EXPECT_EQ(stretches.front().startNs, runStartNs);
  if (!threads.HandsOver()) {
    EXPECT_EQ(stretches.size(), 1u);
    return;
  }
  ASSERT_GT(stretches.size(), wanted) << "no hand-over in " << steps << " steps";
  const uint64_t turnNs = static_cast<uint64_t>(turn.Picoseconds() / 1000);
  for (size_t i = 1; i < stretches.size(); ++i) {
    EXPECT_NE(stretches[i].tid, stretches[i - 1].tid);
    EXPECT_EQ(stretches[i].tid, stretches[i % 2].tid) << "a third thread ran a step";
    // Each step moves the clock by 1 ms: a turn of 10 ms is at least 10 steps.
    EXPECT_GE(stretches[i].startNs - stretches[i - 1].startNs, turnNs) << "stretch " << i - 1;
    EXPECT_GE(stretches[i - 1].steps, 10u) << "stretch " << i - 1;
  }
}

TEST(SamplingThreads, StepsThatKeepToTheirDeadlineHandOverWhenTheTurnEndsAndTwoProcessorsHaveTheShorterTurn) {
  // Steps that would last 7 ms each by themselves, cut at the deadline the threads give: the
  // other thread is called 2 ms before the turn's end and takes over at it, not a whole step
  // later. The turn is the one for the machine's size: on two processors the shorter one.
  StepClock clock;
  SamplingThreads::Settings settings;
  settings.turn = Duration::Milliseconds(20);
  settings.lead = Duration::Milliseconds(2);
  settings.sharedTurn = Duration::Milliseconds(10);
  settings.sharedLead = Duration::Milliseconds(2);
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, settings);
  SamplingThreads& threads = *threadsStarted;
  const uint64_t turnNs = AllowedCpusHighestFirst().size() == 2 ? 10'000'000 : 20'000'000;
  struct Stretch {
    pid_t tid;
    uint64_t startNs;
    std::vector<uint64_t> deadlinesIn;  // each step's deadline, from the stretch's start
  };
  std::vector<Stretch> stretches;
  uint64_t steps = 0;
  threads.Run([&] {
    const pid_t tid = gettid();
    const uint64_t now = clock.NowNs();
    if (stretches.empty() || stretches.back().tid != tid) stretches.push_back({tid, now, {}});
    Stretch& stretch = stretches.back();
    const uint64_t deadline = threads.StepDeadlineNs();
    stretch.deadlinesIn.push_back(deadline == kNoDeadline ? kNoDeadline : deadline - stretch.startNs);
    // The step that begins once the other thread was called gives it the time to spin ready.
    if (threads.HandsOver() && now - stretch.startNs >= turnNs - 2'000'000) WaitUntilTheOtherSamplerRuns();
    clock.SpinUntilNs(std::min(deadline, now + 7'000'000));
    return stretches.size() <= 4 && ++steps < 1'000'000;
  });
  if (!threads.HandsOver()) {
    ASSERT_EQ(stretches.size(), 1u);
    for (const uint64_t d : stretches[0].deadlinesIn) EXPECT_EQ(d, kNoDeadline);
    return;
  }
  ASSERT_EQ(stretches.size(), 5u) << "no hand-over in " << steps << " steps";
  for (size_t i = 1; i < stretches.size(); ++i) {
    EXPECT_EQ(stretches[i].startNs - stretches[i - 1].startNs, turnNs) << "stretch " << i - 1;
    // 7 ms steps up to the call, the call, then the turn's end.
    std::vector<uint64_t> wanted;
    for (uint64_t at = 7'000'000; at < turnNs - 2'000'000; at += 7'000'000) wanted.push_back(at);
    wanted.push_back(turnNs - 2'000'000);
    wanted.push_back(turnNs);
    std::vector<uint64_t> ends;
    uint64_t at = 0;
    for (const uint64_t d : stretches[i - 1].deadlinesIn) ends.push_back(at = std::min(d, at + 7'000'000));
    EXPECT_EQ(ends, wanted) << "stretch " << i - 1;
  }
}

TEST(SamplingThreads, ShortRunsWithShortPausesTakeTurnsToo) {
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(10), Duration::Milliseconds(2)));
  SamplingThreads& threads = *threadsStarted;
  // Runs of 4 ms with pauses of 1 ms (the trigger's wait in slices): none is long enough for a
  // hand-over inside it, back to back they would keep one processor busy. The turn goes on
  // across the pauses; the first run that starts after 8 ms of it (a turn less the lead) goes to
  // the other thread. So two runs a turn: A A B B A A ...
  std::vector<pid_t> runTids;
  int mixedRuns = 0;
  for (int run = 0; run < 12; ++run) {
    std::set<pid_t> tids;
    int steps = 0;
    threads.Run([&] {
      tids.insert(gettid());
      clock.Advance(Duration::Milliseconds(1));
      return ++steps < 4;
    });
    if (tids.size() != 1) ++mixedRuns;
    runTids.push_back(*tids.begin());
    clock.Advance(Duration::Milliseconds(1));
  }
  EXPECT_EQ(mixedRuns, 0);
  if (!threads.HandsOver()) {
    EXPECT_EQ(std::set<pid_t>(runTids.begin(), runTids.end()).size(), 1u);
    return;
  }
  for (size_t run = 0; run < runTids.size(); ++run) {
    EXPECT_EQ(runTids[run], runTids[(run / 2) % 2 * 2]) << "run " << run;
  }
  EXPECT_NE(runTids[0], runTids[2]);

  // After a pause of a whole turn the processor has rested: the run stays where the last was.
  clock.Advance(Duration::Milliseconds(10));
  pid_t afterRest = 0;
  threads.Run([&] {
    afterRest = gettid();
    return false;
  });
  EXPECT_EQ(afterRest, runTids.back());
}

TEST(SamplingThreads, RealTimeOnlyForTheSamplingThreadsEachTurnOnAProcessorOfItsOwnNeverCpu0) {
  const int callerPolicy = Policy();
  const std::vector<int> allowed = AllowedCpusHighestFirst();
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(2), Duration::Microseconds(500)));
  SamplingThreads& threads = *threadsStarted;
  // One entry a stretch of steps on one thread.
  struct Seen {
    pid_t tid;
    int policy;
    int priority;
    std::set<int> allowedCpus;
    int firstCpu;
    int lastCpu;
  };
  std::vector<Seen> seen;
  threads.Run([&] {
    if (seen.empty() || seen.back().tid != gettid()) {
      sched_param param{};
      sched_getparam(0, &param);
      cpu_set_t set;
      CPU_ZERO(&set);
      sched_getaffinity(0, sizeof set, &set);
      std::set<int> cpus;
      for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set)) cpus.insert(c);
      }
      seen.push_back({gettid(), Policy(), param.sched_priority, cpus, sched_getcpu(), -1});
    }
    seen.back().lastCpu = sched_getcpu();
    clock.Advance(Duration::Microseconds(100));
    return threads.HandsOver() && seen.size() < 6;
  });
  EXPECT_EQ(Policy(), callerPolicy) << "the caller's thread changed its scheduling";
  ASSERT_FALSE(seen.empty());
  if (threads.Report().realtime) {
    // Granted, the one thing left to tell is a memory lock that was refused.
    EXPECT_EQ(NotGrantedText(threads).empty(), threads.Report().memoryLocked) << NotGrantedText(threads);
    ASSERT_GE(allowed.size(), 2u);
    std::set<int> movable(allowed.begin(), allowed.end());
    if (movable.size() >= 3) movable.erase(0);
    for (size_t i = 0; i < seen.size(); ++i) {
      const Seen& s = seen[i];
      EXPECT_EQ(s.policy, SCHED_FIFO);
      EXPECT_GE(s.priority, 1);
      EXPECT_LE(s.priority, 50);
      EXPECT_EQ(s.allowedCpus, movable) << "thread " << s.tid;
      // The thread that takes over was spinning while the other ran: on another processor.
      if (i > 0) {
        EXPECT_NE(s.firstCpu, seen[i - 1].lastCpu) << "stretch " << i;
      }
    }
  } else {
    // Where the system grants nothing: ordinary threads, as free to move as the caller.
    EXPECT_NE(NotGrantedText(threads), "");
    for (const Seen& s : seen) {
      EXPECT_EQ(s.policy, SCHED_OTHER);
      EXPECT_EQ(static_cast<int>(s.allowedCpus.size()), AffinityCount());
    }
  }
}

TEST(SamplingThreads, TwoAtOnceOnTheSameProcessorsBothRunTheirStepsAndOnTwoTheSecondSharesAtOrdinaryPriority) {
  // Two analysers (here: two sets of threads) home on the same processors at the same priority.
  // Pinned there, each would wait behind the other's spinning thread for good. Where there are
  // more than two, both hand over, each moving to a free processor; where there are two, the
  // second samples at ordinary priority, so that the two leave the rest of the machine room.
  StepClock clocks[2];
  const std::unique_ptr<SamplingThreads> firstStarted = Started(clocks[0], TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& first = *firstStarted;
  const std::unique_ptr<SamplingThreads> secondStarted =
      Started(clocks[1], TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)), false);
  SamplingThreads& second = *secondStarted;
  if (!first.HandsOver()) GTEST_SKIP() << "no hand-over: " << NotGrantedText(first);
  const bool twoProcessors = AllowedCpusHighestFirst().size() == 2;
  EXPECT_EQ(second.HandsOver(), !twoProcessors);
  EXPECT_EQ(NotGrantedText(second).find("die zwei Prozessoren belegt ein anderer Analysator") != std::string::npos,
            twoProcessors)
      << NotGrantedText(second);
  constexpr uint64_t kSteps = 20'000'000;
  uint64_t handOvers[2] = {0, 0}, steps[2] = {0, 0};
  const uint64_t wanted[2] = {6, second.HandsOver() ? 6u : 0u};
  auto runOn = [&](int which, SamplingThreads& threads) {
    pid_t last = 0;
    threads.Run([&] {
      if (last != 0 && gettid() != last) ++handOvers[which];
      last = gettid();
      clocks[which].Advance(Duration::Milliseconds(1));
      // A set that does not hand over ends after 20 turns of steps; the cap only ends a run that
      // stopped handing over.
      ++steps[which];
      return (wanted[which] == 0 ? steps[which] < 60 : handOvers[which] < wanted[which]) && steps[which] < kSteps;
    });
  };
  std::thread other([&] { runOn(1, second); });
  runOn(0, first);
  other.join();
  EXPECT_EQ(handOvers[0], 6u);
  EXPECT_EQ(handOvers[1], wanted[1]);
  EXPECT_LT(steps[0], kSteps);
  EXPECT_LT(steps[1], kSteps);
}

TEST(SamplingThreads, TheClaimOnTwoProcessorsIsTheFirstSetsAndFreeOnceItEnds) {
  if (AllowedCpusHighestFirst().size() != 2) GTEST_SKIP() << "only where two processors are allowed";
  StepClock clock;
  std::unique_ptr<SamplingThreads> first = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  if (!first->HandsOver()) GTEST_SKIP() << "nothing claimed: " << NotGrantedText(*first);
  EXPECT_TRUE(ProcessorsTaken(*Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)), false)));
  first.reset();
  // The first set gone, the next one gets real-time priority again.
  EXPECT_TRUE(Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)))->HandsOver());
}

TEST(SamplingThreads, NotAskedForRealTimeOneOrdinaryThreadRunsTheStepsAndSaysNothing) {
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(2), Duration::Microseconds(500), false));
  SamplingThreads& threads = *threadsStarted;
  int policy = -1, cpus = 0, steps = 0;
  std::set<pid_t> tids;
  threads.Run([&] {
    policy = Policy();
    cpus = AffinityCount();
    tids.insert(gettid());
    clock.Advance(Duration::Microseconds(100));
    return ++steps < 200;
  });
  EXPECT_FALSE(threads.Report().realtime);
  EXPECT_FALSE(threads.HandsOver());
  EXPECT_EQ(NotGrantedText(threads), "");
  EXPECT_EQ(policy, SCHED_OTHER);
  EXPECT_EQ(cpus, AffinityCount());
  EXPECT_EQ(tids.size(), 1u) << "an ordinary thread handed over";
}

// In a child process: no CAP_SYS_NICE (root gives up its user id), no RLIMIT_RTPRIO.
void GiveUpRealtimeRights() {
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_RTPRIO, &none) != 0) std::exit(10);
  // Nor a RealtimeKit to ask (one on this machine's system bus would grant it).
  if (setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lpt-no-bus", 1) != 0) std::exit(12);
  if (geteuid() == 0) {
    const rlimit eightMib{8u << 20, 8u << 20};
    setrlimit(RLIMIT_MEMLOCK, &eightMib);
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
      std::exit(11);
    }
  }
}

// Runs 200 steps and ends the process: 0 when they all ran in order at ordinary priority, with
// the reason on stderr for the parent to match.
[[noreturn]] void RunOrdinaryAndExit() {
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  int steps = 0, wrongPolicy = 0;
  std::set<pid_t> tids;
  threads.Run([&] {
    if (Policy() != SCHED_OTHER) ++wrongPolicy;
    tids.insert(gettid());
    clock.Advance(Duration::Microseconds(100));
    return ++steps < 200;
  });
  const std::string text = NotGrantedText(threads);
  std::cerr << "[" << text << "]\n";
  if (threads.Report().realtime || threads.HandsOver()) std::exit(20);
  // 20 ms of steps in turns of 3 ms, all on one thread: without real-time priority, no hand-over.
  if (steps != 200 || wrongPolicy != 0 || tids.size() != 1) std::exit(21);
  if (text.empty() || text.find('\n') != std::string::npos) std::exit(22);
  std::exit(0);
}

TEST(SamplingThreadsDeathTest, WithoutTheRightsOneThreadRunsTheStepsAtOrdinaryPriorityAndTheTextSaysWhatToDo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (AllowedCpusHighestFirst().size() < 2) GTEST_SKIP() << "one processor: the next test covers it";
  // One line, German, UTF-8: RealtimeKit not there, and the step of the set-up this user lacks
  // (which depends on the machine's groups and limits files; each one's text has its own test).
  EXPECT_EXIT(
      {
        GiveUpRealtimeRights();
        RunOrdinaryAndExit();
      },
      testing::ExitedWithCode(0),
      "\\[Abtasten ohne Echtzeit-Priorität \\(RealtimeKit fehlt, [^)]*\\), Lücken möglich; Abhilfe: [^(]* "
      "\\(man lptanalyzer, REAL-TIME PRIORITY\\)\\]");
}

// AddressSanitizer replaces mlock and mlockall with calls that do nothing and return 0.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The process's effective capabilities (the first 32: CAP_SYS_NICE and CAP_IPC_LOCK are among them).
bool HasCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[0].effective & (1u << capability)) != 0;
}

// Whether this process could keep real-time priority without the memory lock: by CAP_SYS_NICE
// (root), or by an RLIMIT_RTPRIO it may raise its soft limit to.
bool CanHaveRealtimeWithoutTheLock() {
  rlimit rtprio{};
  return HasCapability(CAP_SYS_NICE) || (getrlimit(RLIMIT_RTPRIO, &rtprio) == 0 && rtprio.rlim_max > 0);
}

// In a child process: real-time priority kept (CAP_SYS_NICE, or RLIMIT_RTPRIO at its hard limit),
// CAP_IPC_LOCK given up and a memory lock limit far below what the process maps.
bool KeepRealtimeButNotTheMemoryLock() {
  if (!HasCapability(CAP_SYS_NICE)) {
    rlimit rtprio{};
    if (getrlimit(RLIMIT_RTPRIO, &rtprio) != 0 || rtprio.rlim_max == 0) return false;
    rtprio.rlim_cur = rtprio.rlim_max;
    if (setrlimit(RLIMIT_RTPRIO, &rtprio) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t lock = 1u << CAP_IPC_LOCK;
  data[0].effective &= ~lock;
  data[0].permitted &= ~lock;
  data[0].inheritable &= ~lock;
  if (syscall(SYS_capset, &header, data) != 0) return false;
  const rlimit small{64 * 1024, 64 * 1024};
  return setrlimit(RLIMIT_MEMLOCK, &small) == 0 && !HasCapability(CAP_IPC_LOCK);
}

// Runs a few steps and ends the process: 0 when they ran at real-time priority with the memory
// unlocked, the line on stderr for the parent to match.
[[noreturn]] void RunRealtimeUnlockedAndExit() {
  if (!KeepRealtimeButNotTheMemoryLock()) std::exit(40);
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  int steps = 0, wrongPolicy = 0;
  threads.Run([&] {
    if (Policy() != SCHED_FIFO) ++wrongPolicy;
    clock.Advance(Duration::Microseconds(100));
    return ++steps < 100;
  });
  std::cerr << "[" << NotGrantedText(threads) << "]\n";
  if (!threads.Report().realtime || threads.Report().memoryLocked) std::exit(41);
  std::exit(wrongPolicy == 0 ? 0 : 42);
}

TEST(SamplingThreadsDeathTest, AMemoryLockRefusedAtRealTimePriorityIsToldInTheSameShortLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (AllowedCpusHighestFirst().size() < 2) GTEST_SKIP() << "one processor: no real-time priority at all";
  if (!CanHaveRealtimeWithoutTheLock()) GTEST_SKIP() << "neither CAP_SYS_NICE nor an RLIMIT_RTPRIO to keep";
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's mlockall locks nothing and is never refused";
  EXPECT_EXIT(RunRealtimeUnlockedAndExit(), testing::ExitedWithCode(0),
              "\\[Abtasten ohne gesperrten Speicher, Lücken möglich; Abhilfe: usermod -aG lp NAME, memlock für lp "
              "\\(man lptanalyzer, REAL-TIME PRIORITY\\)\\]");
}

// Pins the process to one processor, runs 200 steps and ends: 0 when they all ran on one
// thread at ordinary priority, with the reason on stderr.
[[noreturn]] void RunOnOneCpuAndExit() {
  const std::vector<int> cpus = AllowedCpusHighestFirst();
  if (cpus.empty() || !PinThreadToCpu(0, cpus.front())) std::exit(12);
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  std::set<pid_t> tids;
  int steps = 0;
  int wrongPolicy = 0;
  threads.Run([&] {
    tids.insert(gettid());
    if (Policy() != SCHED_OTHER) ++wrongPolicy;
    clock.Advance(Duration::Microseconds(100));
    return ++steps < 200;
  });
  std::cerr << "[" << NotGrantedText(threads) << "]\n";
  std::exit(threads.Report().realtime || threads.HandsOver() || tids.size() != 1 || wrongPolicy != 0 ? 30 : 0);
}

TEST(SamplingThreadsDeathTest, OnOneProcessorNoRealTimeNoHandOverAndTheTextSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunOnOneCpuAndExit(), testing::ExitedWithCode(0),
              "\\[Abtasten ohne Echtzeit-Priorität \\(nur ein Prozessor frei\\), Lücken möglich; Abhilfe: zwei "
              "Prozessoren zulassen \\(man lptanalyzer, REAL-TIME PRIORITY\\)\\]");
}

TEST(SamplingThreads, AStepsExceptionComesOutOfRunAndTheNextRunWorks) {
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  int steps = 0;
  EXPECT_THROW(threads.Run([&] {
    clock.Advance(Duration::Microseconds(100));
    if (++steps == 70) throw std::runtime_error("Port weg");
    return true;
  }),
               std::runtime_error);
  EXPECT_EQ(steps, 70);
  steps = 0;
  threads.Run([&] { return ++steps < 5; });
  EXPECT_EQ(steps, 5);
}

// While the steps run on the sampling threads, the caller's thread runs the aside, every period,
// until the run ends; the aside ends the run through what the steps look at.
TEST(SamplingThreads, TheAsideRunsOnTheCallersThreadWhileTheStepsGoOnAndCanEndThem) {
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  std::atomic<bool> stop{false};
  std::atomic<int> steps{0};
  std::set<pid_t> asideThreads;
  std::vector<int> stepsAtAside;
  threads.RunAlongside(
      [&] {
        ++steps;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return !stop.load();
      },
      2'000'000,
      [&] {
        asideThreads.insert(gettid());
        stepsAtAside.push_back(steps.load());
        // Five asides at least, and the steps seen moving between them (a busy machine may hold
        // the sampling thread up for a while); a bounded while.
        const bool moved = stepsAtAside.back() > stepsAtAside.front();
        if ((stepsAtAside.size() >= 5 && moved) || stepsAtAside.size() == 5000) stop = true;
      });
  EXPECT_EQ(asideThreads, (std::set<pid_t>{gettid()}));
  ASSERT_GE(stepsAtAside.size(), 5u);
  EXPECT_LT(stepsAtAside.size(), 5000u);
  EXPECT_TRUE(std::is_sorted(stepsAtAside.begin(), stepsAtAside.end()));
  EXPECT_LT(stepsAtAside.front(), stepsAtAside.back()) << "the steps went on meanwhile";
  // Without an aside, Run() waits for the steps alone.
  int plain = 0;
  threads.Run([&] { return ++plain < 3; });
  EXPECT_EQ(plain, 3);
}

TEST(SamplingThreads, BetweenRunsBothThreadsSleep) {
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  std::set<pid_t> tids;
  // Ends just after the other thread was called to spin ready: it has to go back to sleep.
  const size_t wanted = threads.HandsOver() ? 2 : 1;
  threads.Run([&] {
    tids.insert(gettid());
    clock.Advance(Duration::Microseconds(100));
    return tids.size() < wanted;
  });
  threads.Run([&] {
    clock.Advance(Duration::Milliseconds(3));
    return false;
  });
  ASSERT_EQ(tids.size(), wanted);
  for (const pid_t tid : tids) {
    // A thread still spinning leaves its loop at its next look at the baton; the bound only
    // keeps a broken build from hanging.
    char state = ThreadState(tid);
    for (int i = 0; i < 5000 && state != 'S'; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      state = ThreadState(tid);
    }
    EXPECT_EQ(state, 'S') << "thread " << tid << " does not sleep between runs";
  }
}

// The sampling threads of this process. A thread that has ended stays listed in /proc until the
// kernel has reaped it, a moment after pthread_join: the count is awaited (a bounded while).
size_t SamplersAfterTheyEnded(size_t expected) {
  size_t count = 0;
  for (int i = 0; i < 5000; ++i) {
    count = 0;
    for (const auto& [tid, name] : OtherThreads()) {
      if (name.rfind("lpt-sampler-", 0) == 0) ++count;
    }
    if (count == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return count;
}

TEST(SamplingThreads, DestroyedWhileIdleBothThreadsEnd) {
  ASSERT_EQ(SamplersAfterTheyEnded(0), 0u);
  StepClock clock;
  {
    const std::unique_ptr<SamplingThreads> neverRunStarted = Started(clock, SamplingThreads::Settings{});
    SamplingThreads& neverRun = *neverRunStarted;
    EXPECT_EQ(SamplersAfterTheyEnded(neverRun.HandsOver() ? 2 : 1), neverRun.HandsOver() ? 2u : 1u);
  }
  EXPECT_EQ(SamplersAfterTheyEnded(0), 0u);
  {
    const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
    SamplingThreads& threads = *threadsStarted;
    int steps = 0;
    threads.Run([&] {
      clock.Advance(Duration::Microseconds(100));
      return ++steps < 100;
    });
    EXPECT_EQ(steps, 100);
  }
  EXPECT_EQ(SamplersAfterTheyEnded(0), 0u);
}

TEST(SamplingThreads, TheThreadsStacksAndTheSamplingBuffersAreLocked) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer makes mlock and mlockall do nothing";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer makes mlock and mlockall do nothing";
#endif
#endif
  rlimit limit{};
  getrlimit(RLIMIT_MEMLOCK, &limit);
  if (geteuid() != 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (2u << 20)) {
    GTEST_SKIP() << "lock limit below 2 MiB";
  }
  StepClock clock;
  const std::unique_ptr<SamplingThreads> threadsStarted = Started(clock, TurnOf(Duration::Milliseconds(3), Duration::Milliseconds(1)));
  SamplingThreads& threads = *threadsStarted;
  std::map<pid_t, uintptr_t> stackOf;
  const size_t wanted = threads.HandsOver() ? 2 : 1;
  threads.Run([&] {
    int local = 0;
    stackOf[gettid()] = reinterpret_cast<uintptr_t>(&local);
    clock.Advance(Duration::Microseconds(100));
    return stackOf.size() < wanted;
  });
  ASSERT_EQ(stackOf.size(), wanted);
  for (const auto& [tid, address] : stackOf) {
    EXPECT_GE(LockedKibOfMappingAt(address), static_cast<long>(kSamplingStackTouched / 1024)) << "thread " << tid;
  }

  // A mapping of its own, made after the threads: nothing else has locked it.
  const size_t bytes = 256 * 1024;
  void* buffer = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(buffer, MAP_FAILED);
  const auto address = reinterpret_cast<uintptr_t>(buffer);
  EXPECT_EQ(LockedKibOfMappingAt(address), 0);
  LockSamplingMemory(buffer, bytes);
  EXPECT_EQ(LockedKibOfMappingAt(address), static_cast<long>(bytes / 1024));
  munmap(buffer, bytes);
}

}  // namespace
