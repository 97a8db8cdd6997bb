// How long the sampling threads go without a look at the clock: a step reads the monotonic clock in
// a tight loop for 2 ms, and the largest interval between two consecutive readings, over all steps
// and hand-overs, is the longest hole a sampler on these threads would have had. Reports; never
// fails. bench/measure_sampling_threads.sh runs it under load against the kernel's throttling.
//
// Usage: sampling_gaps MODE SECONDS
//   handover   the sampling threads as the program runs them (real-time where granted, turns)
//   single     one thread at real-time priority without hand-over (a turn longer than the run)
//   ordinary   the sampling threads without real-time priority (then one thread, no hand-over)
// Prints one line of key=value pairs.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/failure_text.h"
#include "ports/sampling_threads.h"
#include "ports/steady_clock.h"

namespace {

uint64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

constexpr uint64_t kStepNs = 2'000'000;

// Written by one step, read by the next (on either thread): the hand-over orders them.
struct Probe {
  uint64_t lastNs = 0;
  uint64_t endNs = 0;
  uint64_t steps = 0;
  uint64_t handOvers = 0;
  pid_t lastTid = 0;
  uint64_t maxGapNs = 0;
  uint64_t maxGapAtNs = 0;           // since the start
  uint64_t maxHandOverGapNs = 0;     // between the last reading of one thread and the first of the other
  uint64_t over10us = 0, over100us = 0, over1ms = 0, over10ms = 0;
  std::set<int> cpus;
  std::vector<uint64_t> largest;     // the 5 largest intervals, ns
  std::vector<uint64_t> handOverGaps;
  // The first 20 over 1 ms: when, how long, how far into the thread's turn, between two steps.
  struct Hole {
    uint64_t atNs, gapNs, intoTurnNs;
    bool betweenSteps;
  };
  std::vector<Hole> longHoles;
  uint64_t turnStartNs = 0;  // the first reading on this thread since it took over
};

void Note(Probe& p, uint64_t gap, uint64_t atNs, uint64_t nowNs, bool betweenSteps) {
  if (gap > 10'000) ++p.over10us;
  if (gap > 100'000) ++p.over100us;
  if (gap > 1'000'000) {
    ++p.over1ms;
    if (p.longHoles.size() < 20) p.longHoles.push_back({atNs, gap, nowNs - p.turnStartNs, betweenSteps});
  }
  if (gap > 10'000'000) ++p.over10ms;
  if (gap > p.maxGapNs) {
    p.maxGapNs = gap;
    p.maxGapAtNs = atNs;
  }
  if (p.largest.size() < 5 || gap > p.largest.back()) {
    p.largest.push_back(gap);
    std::sort(p.largest.rbegin(), p.largest.rend());
    if (p.largest.size() > 5) p.largest.pop_back();
  }
}

bool Step(Probe& p, uint64_t startNs) {
  // The first reading first: the interval from the last one of the step before is the hole
  // between two steps (and at a hand-over, between two processors).
  const uint64_t stepStart = NowNs();
  const pid_t tid = gettid();
  const bool handOver = p.lastTid != 0 && tid != p.lastTid;
  if (handOver) ++p.handOvers;
  if (handOver || p.lastTid == 0) p.turnStartNs = stepStart;
  p.lastTid = tid;
  p.cpus.insert(sched_getcpu());
  uint64_t last = p.lastNs;
  if (last != 0) {
    const uint64_t gap = stepStart - last;
    Note(p, gap, stepStart - startNs, stepStart, true);
    if (handOver) {
      p.maxHandOverGapNs = std::max(p.maxHandOverGapNs, gap);
      p.handOverGaps.push_back(gap);
    }
  }
  last = stepStart;
  uint64_t now = stepStart;
  do {
    now = NowNs();
    const uint64_t gap = now - last;
    // Only the rare long ones go through Note; the loop stays a tight loop.
    if (gap > 10'000) [[unlikely]] Note(p, gap, now - startNs, now, false);
    last = now;
  } while (now - stepStart < kStepNs);
  p.lastNs = last;
  ++p.steps;
  return now < p.endNs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s handover|single|ordinary SECONDS\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const double seconds = std::atof(argv[2]);
  SamplingThreads::Settings settings;
  if (mode == "single") {
    settings.turn = Duration::Seconds(100000);
  } else if (mode == "ordinary") {
    settings.wantRealtime = false;
  } else if (mode != "handover") {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  SteadyClock clock;
  Result<std::unique_ptr<SamplingThreads>> started = SamplingThreads::Start(clock, settings);
  if (!started) {
    std::fprintf(stderr, "%s\n", FailureText(started.WhatFailed()).c_str());
    return 1;
  }
  SamplingThreads& threads = **started;
  const std::string granted =
      threads.Report().granted.ok() ? std::string("-") : FailureText(threads.Report().granted.WhatFailed());
  Probe probe;
  probe.largest.reserve(6);
  probe.handOverGaps.reserve(100000);
  probe.longHoles.reserve(20);
  const uint64_t start = NowNs();
  probe.endNs = start + static_cast<uint64_t>(seconds * 1e9);
  threads.Run([&] { return Step(probe, start); });
  const uint64_t end = NowNs();

  std::string cpus, largest;
  for (const int cpu : probe.cpus) {
    if (!cpus.empty()) cpus += ',';
    cpus += std::to_string(cpu);
  }
  for (const uint64_t gap : probe.largest) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%.1f", largest.empty() ? "" : ",", static_cast<double>(gap) / 1000.0);
    largest += text;
  }
  std::string longHoles;
  for (const Probe::Hole& hole : probe.longHoles) {
    // "12.345s:3.4ms@48.1ms/between": at 12.345 s, 3.4 ms long, 48.1 ms into the thread's turn.
    char text[64];
    std::snprintf(text, sizeof text, "%s%.3fs:%.1fms@%.1fms/%s", longHoles.empty() ? "" : ",",
                  static_cast<double>(hole.atNs) / 1e9, static_cast<double>(hole.gapNs) / 1e6,
                  static_cast<double>(hole.intoTurnNs) / 1e6, hole.betweenSteps ? "between" : "within");
    longHoles += text;
  }
  std::sort(probe.handOverGaps.begin(), probe.handOverGaps.end());
  const double medianHandOverUs =
      probe.handOverGaps.empty() ? 0.0
                                 : static_cast<double>(probe.handOverGaps[probe.handOverGaps.size() / 2]) / 1000.0;
  std::printf(
      "mode=%s realtime=%d start_s=%.3f seconds=%.1f steps=%llu handovers=%llu cpus=%s max_us=%.1f max_at_s=%.3f "
      "median_handover_us=%.2f max_handover_us=%.1f over10us=%llu over100us=%llu over1ms=%llu over10ms=%llu "
      "largest_us=%s holes_over_1ms=%s text=%s\n",
      mode.c_str(), threads.Report().realtime ? 1 : 0, static_cast<double>(start) / 1e9, static_cast<double>(end - start) / 1e9,
      static_cast<unsigned long long>(probe.steps), static_cast<unsigned long long>(probe.handOvers), cpus.c_str(),
      static_cast<double>(probe.maxGapNs) / 1000.0, static_cast<double>(probe.maxGapAtNs) / 1e9, medianHandOverUs,
      static_cast<double>(probe.maxHandOverGapNs) / 1000.0, static_cast<unsigned long long>(probe.over10us),
      static_cast<unsigned long long>(probe.over100us), static_cast<unsigned long long>(probe.over1ms),
      static_cast<unsigned long long>(probe.over10ms), largest.c_str(), longHoles.empty() ? "-" : longHoles.c_str(),
      granted.c_str());
  return 0;
}
