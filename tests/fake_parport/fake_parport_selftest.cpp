// The fake parallel port, seen from a ppdev client: fake_parport_probe runs in a child process
// with the library preloaded and a clean environment holding only the settings of the case, and
// its output (one line per step) is compared with what the Linux driver would answer.
#include <fcntl.h>
#include <linux/parport.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ports/signal_generator.h"

namespace {

struct ProbeRun {
  int status = -1;  // exit status, or -1 when the probe did not exit normally
  std::vector<std::string> lines;
  std::string errors;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FakeParport : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fake-parport.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
  }

  // The probe on DEVICE with the library preloaded; SETTINGS are the whole environment beside it.
  ProbeRun Probe(const std::map<std::string, std::string>& settings, const std::string& device,
                 const std::vector<std::string>& steps) const {
    std::vector<std::string> environment = {std::string("LD_PRELOAD=") + FAKE_PARPORT_LIBRARY};
    for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
    std::vector<std::string> arguments = {FAKE_PARPORT_PROBE, device};
    arguments.insert(arguments.end(), steps.begin(), steps.end());

    const std::string out = Path("probe.out"), err = Path("probe.err");
    const pid_t child = fork();
    if (child == 0) {
      const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
      std::vector<char*> argv, envp;
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : environment) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ProbeRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.lines = ReadLines(out);
    run.errors = ReadAll(err);
    return run;
  }

  std::string dir_;
};

using Lines = std::vector<std::string>;

// --- what the driver answers ---------------------------------------------------------------

// The ppdev rules on one descriptor: nothing but the mode and PPEXCL before the claim, one claim at
// a time, the registers while claimed, unknown requests refused.
TEST_F(FakeParport, AnswersTheDriversRequestsInItsOrder) {
  const ProbeRun run = Probe({}, "/dev/parport0",
                             {"open", "cloexec", "status", "release", "unknown", "excl", "getmode", "setmode:4",
                              "getmode", "claim", "claim", "excl", "wdata:a5", "rdata", "wcontrol:0c",
                              "rcontrol", "yield", "unknown", "release", "release", "close"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.lines, (Lines{"open ok", "cloexec ok 1", "status EINVAL 00", "release EINVAL",
                              "unknown EINVAL", "excl ok", "getmode ok " + std::to_string(IEEE1284_MODE_COMPAT),
                              "setmode ok", "getmode ok 4",
                              "claim ok", "claim EINVAL", "excl EINVAL", "wdata ok", "rdata ok a5",
                              "wcontrol ok", "rcontrol ok 0c", "yield ok", "unknown ENOTTY", "release ok",
                              "release EINVAL", "close ok"}));
  // The direction needs the claim too; in forward direction the data register reads the latch.
  const ProbeRun direction = Probe({}, "/dev/parport0",
                                   {"open", "datadir:1", "claim", "wdata:3c", "datadir:0", "rdata", "close"});
  EXPECT_EQ(direction.lines,
            (Lines{"open ok", "datadir EINVAL", "claim ok", "wdata ok", "datadir ok", "rdata ok 3c", "close ok"}));
}

// A program may reach open() through any of libc's entry points; each one must give the fake.
TEST_F(FakeParport, EveryOpenEntryPointGivesTheFakeDevice) {
  for (const char* entry :
       {"open", "open64", "openat", "openat64", "__open_2", "__open64_2", "__openat_2", "__openat64_2"}) {
    const ProbeRun run = Probe({}, "/dev/parport0", {entry, "claim", "close"});
    EXPECT_EQ(run.lines, (Lines{std::string(entry) + " ok", "claim ok", "close ok"})) << entry << run.errors;
  }
}

// Only the device path is taken; other files and their ioctls reach the kernel as before. The
// device here is a real file, so the fake answering for it shows in the ioctl's result.
TEST_F(FakeParport, OtherPathsAndDescriptorsPassThrough) {
  WriteFile("device", "12345");
  WriteFile("plain", "abcde");
  const ProbeRun run = Probe({{"FAKE_PARPORT_DEVICE", Path("device")}}, Path("device"),
                             {"other:" + Path("plain"), "other:" + Path("device"), "other:" + Path("missing"),
                              "open", "claim", "other:" + Path("plain"), "close"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.lines, (Lines{"other ok 5", "other EINVAL", "other ENOENT", "open ok", "claim ok",
                              "other ok 5", "close ok"}));

  // Without the setting, that file is an ordinary file again.
  const ProbeRun plain = Probe({}, Path("device"), {"other:" + Path("device")});
  EXPECT_EQ(plain.lines, (Lines{"other ok 5"}));
}

// --- the waveform and the read cost --------------------------------------------------------

// The waveform runs from the claim: every status read is the generator's level at the time since
// the claim at some moment within the read (the probe knows both only within the time the claim
// and the read took). The probe waits 60 ms before it claims, so a waveform counted from the
// open or the start of the process would be in its rest where this one is in its first burst.
TEST_F(FakeParport, StatusIsTheGeneratorsLevelSinceTheClaim) {
  // The levels with Busy high that one probe's reads gave, each checked against the waveform, and
  // the longest stretch without a read inside the burst.
  const auto burstLevelsOfOneProbe = [this](uint64_t& longestPause) {
    std::set<unsigned> burstLevels;
    longestPause = UINT64_MAX;
    const ProbeRun run = Probe({{"FAKE_PARPORT_READ_NS", "1370"}}, "/dev/parport0",
                               {"open", "pause:60000", "claim", "trace:40", "release"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_GE(run.lines.size(), 5u);
    if (run.status != 0 || run.lines.size() < 5) return burstLevels;
    EXPECT_EQ(run.lines[2], "claim ok");
    EXPECT_EQ(run.lines.back(), "release ok");
    unsigned long long reads = 0, claimNs = 0;
    EXPECT_EQ(std::sscanf(run.lines[3].c_str(), "trace ok %llu %llu", &reads, &claimNs), 2) << run.lines[3];
    EXPECT_EQ(run.lines.size(), reads + 5);
    uint64_t longest = 0, previous = 0;
    for (size_t i = 4; i < 4 + reads && i < run.lines.size(); ++i) {
      unsigned long long before = 0, after = 0;
      unsigned status = 0;
      EXPECT_EQ(std::sscanf(run.lines[i].c_str(), "%llu %llu %x", &before, &after, &status), 3) << run.lines[i];
      // Every level lasts at least half a bit time, far longer than this step: none is skipped.
      std::set<unsigned> possible;
      const uint64_t earliest = before > claimNs ? before - claimNs : 0;
      for (uint64_t t = earliest; t < after; t += 1000) possible.insert(SignalGenerator::LevelAt(t));
      possible.insert(SignalGenerator::LevelAt(after));
      if (!possible.count(status)) {
        ADD_FAILURE() << "read " << i - 4 << " between " << earliest << " and " << after
                      << " ns after the claim gave " << std::hex << status;
        return std::set<unsigned>();
      }
      if (status & SignalGenerator::kBurstBit) burstLevels.insert(status);
      const uint64_t t = after > claimNs ? after - claimNs : 0;
      if (t >= SignalGenerator::kBurstStartNs && previous <= SignalGenerator::kBurstStartNs + SignalGenerator::kBurstNs)
        longest = std::max(longest, t - previous);
      previous = t;
    }
    // A probe held up past the burst's end read none of its rest.
    const uint64_t burstEnd = SignalGenerator::kBurstStartNs + SignalGenerator::kBurstNs;
    longestPause = std::max(longest, previous < burstEnd ? burstEnd - previous : 0);
    return burstLevels;
  };
  const unsigned high = SignalGenerator::kRest | SignalGenerator::kBurstBit;
  const unsigned low = (SignalGenerator::kRest & ~SignalGenerator::kSerialBit) | SignalGenerator::kBurstBit;
  // The trace holds the burst with its text: Select both high and low while Busy is high, wherever
  // the probe read the burst with no stretch of half a bit (52 us) without a read, so that no bit
  // of 104 us went by unread. A machine busy with other tests may hold the probe up for longer,
  // or for the whole burst of 23 ms: up to five probes, until one read it at that pace.
  std::set<unsigned> burstLevels;
  uint64_t longestPause = UINT64_MAX;
  for (int probe = 0; probe < 5 && !HasFailure() && longestPause >= 52000; ++probe)
    burstLevels = burstLevelsOfOneProbe(longestPause);
  if (longestPause < 52000) {
    EXPECT_TRUE(burstLevels.count(high));
    EXPECT_TRUE(burstLevels.count(low));
  }
}

// Reads back to back take at least the read cost each, and so does a read after a pause of 5 ms
// or of 0.3 ms: the pacing must not make them free. Data and control reads are bus cycles as
// well. Only lower bounds: a busy machine may make any read longer.
TEST_F(FakeParport, EachRegisterReadTakesAtLeastTheReadCost) {
  for (const uint64_t cost : {1370u, 5000u, 40000u}) {
    const ProbeRun run = Probe({{"FAKE_PARPORT_READ_NS", std::to_string(cost)}}, "/dev/parport0",
                               {"open", "claim", "timed:2000", "pause:5000", "timed:1", "pause:300", "timed:1",
                                "pause:300", "timed:200:d", "pause:300", "timed:200:c"});
    ASSERT_EQ(run.lines.size(), 11u) << run.errors;
    // (The pauses before the data and control reads: a read that follows its predecessor directly
    // starts where that one ended, a little before the probe's clock reading.)
    for (const size_t line : {2u, 4u, 6u, 8u, 10u}) {
      unsigned long long meanNs = 0;
      ASSERT_EQ(std::sscanf(run.lines[line].c_str(), "timed ok %llu", &meanNs), 1) << run.lines[line];
      EXPECT_GE(meanNs, cost) << "step " << line << ": mean ns a read at a cost of " << cost;
    }
  }
}

// --- the data and control registers ----------------------------------------------------------

// The reads of one trace step of the probe: times in ns since just before the claim.
struct ProbeRead {
  uint64_t before = 0, after = 0;
  unsigned byte = 0;
  char r = 's';
};
struct ProbeTrace {
  uint64_t claimNs = 0;  // how long the claim took: the waveform started within it
  uint64_t startNs = 0;  // CLOCK_MONOTONIC just before the claim
  std::vector<ProbeRead> reads;
};

// The trace step whose "trace ok" line is the first at or after `from`; `from` is moved past it.
ProbeTrace ParseTrace(const Lines& lines, size_t& from) {
  ProbeTrace trace;
  while (from < lines.size() && !lines[from].starts_with("trace ok ")) ++from;
  unsigned long long reads = 0, claimNs = 0, startNs = 0;
  if (from == lines.size() ||
      std::sscanf(lines[from].c_str(), "trace ok %llu %llu %llu", &reads, &claimNs, &startNs) != 3) {
    ADD_FAILURE() << "no trace step in the probe's output";
    return trace;
  }
  trace.claimNs = claimNs;
  trace.startNs = startNs;
  for (size_t i = from + 1; i <= from + reads && i < lines.size(); ++i) {
    ProbeRead read;
    unsigned long long before = 0, after = 0;
    if (std::sscanf(lines[i].c_str(), "%llu %llu %x %c", &before, &after, &read.byte, &read.r) != 4) {
      ADD_FAILURE() << "not a read: " << lines[i];
      break;
    }
    read.before = before;
    read.after = after;
    trace.reads.push_back(read);
  }
  EXPECT_EQ(trace.reads.size(), reads);
  from += reads + 1;
  return trace;
}

// Every level `f` takes between the read's earliest start after the claim and its end (each level
// lasts at least half a bit time, far longer than the 1 us step).
template <class Level>
std::set<unsigned> PossibleLevels(const ProbeTrace& trace, const ProbeRead& read, Level f) {
  std::set<unsigned> possible;
  const uint64_t earliest = read.before > trace.claimNs ? read.before - trace.claimNs : 0;
  for (uint64_t t = earliest; t < read.after; t += 1000) possible.insert(f(t));
  possible.insert(f(read.after));
  return possible;
}

// The longest stretch without a read of register `r` inside the first burst after the claim, by
// the probe's clock after each read (up to the burst's end where the reads stop before it). A level is taken before the read returns and after the read
// before it returned, so two levels are never further apart than that stretch and the one before.
uint64_t LongestPauseInBurst(const ProbeTrace& trace, char r) {
  uint64_t longest = 0, previous = 0;
  for (const ProbeRead& read : trace.reads) {
    if (read.r != r) continue;
    const uint64_t t = read.after > trace.claimNs ? read.after - trace.claimNs : 0;
    if (t < SignalGenerator::kBurstStartNs) {
      previous = t;
      continue;
    }
    longest = std::max(longest, t - previous);
    if (t > SignalGenerator::kBurstStartNs + SignalGenerator::kBurstNs) return longest;
    previous = t;
  }
  // The reads ended within the burst (a probe held up past its end): the rest of it went unread.
  return std::max(longest, SignalGenerator::kBurstStartNs + SignalGenerator::kBurstNs - previous);
}

bool IsSubsequence(const std::string& part, std::string_view whole) {
  size_t at = 0;
  for (const char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// A port on a Y cable to a printer transfer: with the data lines switched to input and the control
// outputs released (0x04), the data and control registers (the pins: FAKE_PARPORT_CONTROL=pins)
// are the generator's lines since the claim, read for read, and a receiver clocked by nStrobe takes
// the text off the data lines. A
// strobe lasts half a bit time (52 us): a probe held up longer than that by a busy machine misses
// one, so the run is repeated (up to five times) until one read the burst at the port's pace.
TEST_F(FakeParport, DataAndControlReadThePrinterTransferSinceTheClaim) {
  bool paced = false;
  for (int attempt = 0; attempt < 5 && !paced; ++attempt) {
    const ProbeRun run = Probe({{"FAKE_PARPORT_READ_NS", "1370"}, {"FAKE_PARPORT_CONTROL", "pins"}}, "/dev/parport0",
                               {"open", "claim", "wcontrol:04", "datadir:1", "trace:40:dsc", "release"});
    ASSERT_EQ(run.status, 0) << run.errors;
    size_t at = 0;
    const ProbeTrace trace = ParseTrace(run.lines, at);
    std::string text;
    unsigned data = 0, control = 0;
    uint64_t dataNs = 0;
    for (const ProbeRead& read : trace.reads) {
      const std::set<unsigned> possible =
          read.r == 'd'   ? PossibleLevels(trace, read, SignalGenerator::DataAt)
          : read.r == 'c' ? PossibleLevels(trace, read, SignalGenerator::ControlAt)
                          : PossibleLevels(trace, read, SignalGenerator::LevelAt);
      ASSERT_TRUE(possible.count(read.byte)) << read.r << " read between " << read.before << " and "
                                             << read.after << " ns after the claim gave " << std::hex << read.byte;
      if (read.r == 'd') {
        data = read.byte;
        dataNs = read.after;
      }
      // The strobe takes the data read just before it; one from before a hold-up may be stale.
      if (read.r == 'c') {
        if (!(control & SignalGenerator::kStrobeBit) && (read.byte & SignalGenerator::kStrobeBit) &&
            read.after - dataNs < 20000)
          text += static_cast<char>(data);
        control = read.byte;
      }
    }
    EXPECT_TRUE(IsSubsequence(text, SignalGenerator::kText)) << text;
    // Control reads less than 20 us apart take their levels less than 40 us apart: every strobe
    // of 52 us is seen.
    const uint64_t longestPause = LongestPauseInBurst(trace, 'c');
    paced = longestPause < 20000;
    if (paced) {
      EXPECT_EQ(text, SignalGenerator::kText) << "longest pause between control reads: " << longestPause << " ns";
    }
  }
}

// In forward direction, the default, the data register reads the port's own latch whatever the
// lines do; after PPDATADIR with a non-zero argument it reads the lines. Each claim starts the
// waveform anew, so both traces cover a burst.
TEST_F(FakeParport, DataReadsTheLatchUntilSwitchedToInput) {
  // Up to three probes, until one read the burst at all: a busy machine may hold it up throughout.
  bool readTheBurst = false;
  for (int attempt = 0; attempt < 3 && !readTheBurst; ++attempt) {
    const ProbeRun run = Probe({{"FAKE_PARPORT_READ_NS", "1370"}}, "/dev/parport0",
                               {"open", "claim", "wdata:a5", "trace:30:d", "release", "claim", "datadir:1",
                                "trace:30:d", "datadir:0", "rdata", "release"});
    ASSERT_EQ(run.status, 0) << run.errors;
    size_t at = 0;
    const ProbeTrace forward = ParseTrace(run.lines, at);
    ASSERT_FALSE(forward.reads.empty());
    for (const ProbeRead& read : forward.reads) ASSERT_EQ(read.byte, 0xa5u) << read.after;
    const ProbeTrace input = ParseTrace(run.lines, at);
    std::set<unsigned> seen;
    for (const ProbeRead& read : input.reads) {
      ASSERT_TRUE(PossibleLevels(input, read, SignalGenerator::DataAt).count(read.byte)) << read.after;
      seen.insert(read.byte);
    }
    // Bytes of the text, not only the rest between bursts (each byte stays 1.1 ms), where a read
    // fell into the burst.
    readTheBurst = LongestPauseInBurst(input, 'd') < SignalGenerator::kBurstNs;
    if (readTheBurst) {
      EXPECT_GT(seen.size(), 1u);
    }
    EXPECT_EQ(run.lines.back(), "release ok");
    EXPECT_EQ(run.lines[run.lines.size() - 2], "rdata ok a5");
  }
}

// The control lines are open collector on both sides: a pin is low when the printer side or the
// port's own latch pulls it low, and the register reads the pins with its inversions (nStrobe,
// nAutoFd, nSelectIn). So only a latch of 0x04 shows the printer's strobe; a line the port pulls
// low reads stuck. By default (FAKE_PARPORT_CONTROL=latch) the register reads back what was
// written, as Linux's parport_pc answers PPRCONTROL from its soft copy.
TEST_F(FakeParport, ControlPinsAreOpenCollectorOnBothSides) {
  const std::map<std::string, std::string> kPins = {{"FAKE_PARPORT_CONTROL", "pins"}};
  struct Case {
    const char* latch;
    std::map<std::string, std::string> settings;
    unsigned atRest, duringStrobe;
  };
  const Case cases[] = {
      {"04", kPins, 0x0C, 0x0D},   // every output released: the printer's lines
      {"0c", kPins, 0x0C, 0x0D},   // the driver's start value: nSelectIn pulled low, as the printer has it
      {"00", kPins, 0x08, 0x09},   // nInit pulled low
      {"05", kPins, 0x0D, 0x0D},   // nStrobe pulled low: stuck
      {"06", kPins, 0x0E, 0x0F},   // nAutoFd pulled low
      {"0f", kPins, 0x0F, 0x0F},   // nStrobe, nAutoFd, nSelectIn pulled low
      {"f4", kPins, 0x0C, 0x0D},   // bits 4..7 of the latch drive no pin
      {"f5", {}, 0x05, 0x05},      // the driver's copy of the last write, bits 0..3
      {"04", {{"FAKE_PARPORT_CONTROL", "latch"}}, 0x04, 0x04},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> settings = c.settings;
    settings["FAKE_PARPORT_READ_NS"] = "1370";
    // Repeated (up to five times) until a read fell wholly inside a strobe: a probe held up by a
    // busy machine can miss all twenty of a burst. One that read the burst with no stretch of
    // 20 us without a read must have: a strobe lasts 52 us.
    size_t strobeReads = 0;
    bool paced = false;
    for (int attempt = 0; attempt < 5 && strobeReads == 0 && !paced; ++attempt) {
      const ProbeRun run = Probe(settings, "/dev/parport0",
                                 {"open", "claim", std::string("wcontrol:") + c.latch, "trace:30:c", "release"});
      ASSERT_EQ(run.status, 0) << run.errors;
      size_t at = 0;
      const ProbeTrace trace = ParseTrace(run.lines, at);
      for (const ProbeRead& read : trace.reads) {
        const std::set<unsigned> waveform = PossibleLevels(trace, read, SignalGenerator::ControlAt);
        std::set<unsigned> expected;
        for (const unsigned level : waveform)
          expected.insert(level & SignalGenerator::kStrobeBit ? c.duringStrobe : c.atRest);
        ASSERT_TRUE(expected.count(read.byte)) << "latch " << c.latch << ": read at " << read.after << " gave "
                                               << std::hex << read.byte;
        if (waveform == std::set<unsigned>{SignalGenerator::kControlRest | SignalGenerator::kStrobeBit}) ++strobeReads;
      }
      paced = LongestPauseInBurst(trace, 'c') < 20000;
      if (paced) {
        EXPECT_GT(strobeReads, 0u) << "latch " << c.latch << ": no read fell wholly inside a strobe";
      }
    }
  }
}

// --- the trace of every read -----------------------------------------------------------------

struct TraceLine {
  uint64_t ns = 0;
  std::string what;  // "claim", "release", "dropped", or the register letter of a read
  unsigned value = 0;  // the byte read, or how many records were dropped
};

// The trace file: its header line apart, one TraceLine per line.
std::vector<TraceLine> ReadTrace(const std::string& path, std::string& header) {
  std::vector<TraceLine> out;
  const Lines lines = ReadLines(path);
  if (lines.empty()) return out;
  header = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    TraceLine line;
    in >> line.ns >> line.what;
    if (line.what.size() == 1) in >> std::hex >> line.value;
    else if (line.what == "dropped") in >> line.value;
    out.push_back(line);
  }
  return out;
}

// The trace holds every register read with the moment its level was taken (within the probe's
// clock readings around the read) and the byte the probe got, and the claims and releases in
// their order; a close of a claimed descriptor is a release too. Back-to-back reads stay one read
// cost apart.
TEST_F(FakeParport, TracesEveryReadWithItsTimeAndByte) {
  const ProbeRun run = Probe({{"FAKE_PARPORT_READ_NS", "1370"}, {"FAKE_PARPORT_TRACE", Path("trace")}},
                             "/dev/parport0",
                             {"open", "claim", "wcontrol:04", "datadir:1", "trace:3:dsc", "release", "claim",
                              "trace:2:s", "close"});
  ASSERT_EQ(run.status, 0) << run.errors;
  std::string header;
  const std::vector<TraceLine> trace = ReadTrace(Path("trace"), header);
  EXPECT_TRUE(header.starts_with("# fake_parport trace:")) << header;
  EXPECT_NE(header.find(" read_ns=1370"), std::string::npos) << header;

  size_t at = 0, line = 0;
  for (int step = 0; step < 2; ++step) {
    const ProbeTrace reads = ParseTrace(run.lines, at);
    ASSERT_FALSE(reads.reads.empty());
    ASSERT_LT(line, trace.size());
    EXPECT_EQ(trace[line].what, "claim");
    EXPECT_GE(trace[line].ns, reads.startNs);
    EXPECT_LE(trace[line].ns, reads.startNs + reads.claimNs);
    ++line;
    uint64_t previousNs = 0;
    for (const ProbeRead& read : reads.reads) {
      ASSERT_LT(line, trace.size());
      const TraceLine& traced = trace[line++];
      ASSERT_EQ(traced.what, std::string(1, read.r)) << "step " << step << ", line " << line;
      ASSERT_EQ(traced.value, read.byte) << "step " << step << ", line " << line;
      ASSERT_GE(traced.ns, reads.startNs + read.before) << "step " << step << ", line " << line;
      ASSERT_LE(traced.ns, reads.startNs + read.after) << "step " << step << ", line " << line;
      // A read that follows directly starts where the last one was due to end, which may be up to
      // 0.25 us before that one's level was taken (the fake's clock readings, a short hold-up).
      if (previousNs != 0) {
        ASSERT_GE(traced.ns - previousNs, 1370u - 250u) << "step " << step << ", line " << line;
      }
      previousNs = traced.ns;
    }
    ASSERT_LT(line, trace.size());
    EXPECT_EQ(trace[line].what, "release");
    EXPECT_GE(trace[line].ns, previousNs);
    ++line;
  }
  EXPECT_EQ(line, trace.size());
}

// The trace holds at most FAKE_PARPORT_TRACE_LIMIT records and then counts what it drops; a process
// that ends with the port claimed writes its trace at the end.
TEST_F(FakeParport, TraceKeepsToItsLimitAndIsWrittenAtTheEnd) {
  struct Case {
    const char* what;
    std::string limit;
    std::vector<std::string> steps;
    std::vector<std::string> expected;  // the lines' words after the time
  };
  const Case cases[] = {
      {"limit of 5 records", "5", {"open", "claim", "reads:10", "release", "close"},
       {"claim", "s", "s", "s", "s", "dropped"}},
      {"ended with the port claimed", "100", {"open", "claim", "reads:3"}, {"claim", "s", "s", "s"}},
  };
  for (const Case& c : cases) {
    std::remove(Path("trace").c_str());
    const ProbeRun run = Probe({{"FAKE_PARPORT_TRACE", Path("trace")}, {"FAKE_PARPORT_TRACE_LIMIT", c.limit}},
                               "/dev/parport0", c.steps);
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.errors;
    std::string header;
    const std::vector<TraceLine> trace = ReadTrace(Path("trace"), header);
    std::vector<std::string> words;
    for (const TraceLine& line : trace) words.push_back(line.what);
    EXPECT_EQ(words, c.expected) << c.what;
    if (!trace.empty() && trace.back().what == "dropped") {
      EXPECT_EQ(trace.back().value, 7u) << c.what << ": six reads and the release found the trace full";
      EXPECT_GE(trace.back().ns, trace[trace.size() - 2].ns) << c.what;
    }
  }
}

// --- injected faults -------------------------------------------------------------------------

struct FaultCase {
  const char* what;
  std::map<std::string, std::string> settings;
  std::vector<std::string> steps;
  Lines expected;
};

TEST_F(FakeParport, InjectsEachFaultAtItsPlace) {
  const FaultCase cases[] = {
      {"claim refused by name", {{"FAKE_PARPORT_CLAIM_ERRNO", "EBUSY"}},
       {"open", "claim", "status", "close"},
       {"open ok", "claim EBUSY", "status EINVAL 00", "close ok"}},
      {"claim refused by number", {{"FAKE_PARPORT_CLAIM_ERRNO", "13"}}, {"open", "claim"},
       {"open ok", "claim EACCES"}},
      {"reads fail from the sixth on", {{"FAKE_PARPORT_FAIL_AFTER", "5"}},
       {"open", "claim", "reads:8", "release", "claim", "reads:2", "close"},
       {"open ok", "claim ok", "reads ok*5 EIO*3", "release ok", "claim ok", "reads EIO*2", "close ok"}},
      {"every register read fails at once with a chosen errno",
       {{"FAKE_PARPORT_FAIL_AFTER", "0"}, {"FAKE_PARPORT_FAIL_ERRNO", "ETIMEDOUT"}},
       {"open", "claim", "reads:3", "rdata", "rcontrol", "wdata:11", "release"},
       {"open ok", "claim ok", "reads ETIMEDOUT*3", "rdata ETIMEDOUT 00", "rcontrol ETIMEDOUT 00", "wdata ok",
        "release ok"}},
      {"data and control reads count as reads", {{"FAKE_PARPORT_FAIL_AFTER", "3"}},
       {"open", "claim", "rdata", "rcontrol", "reads:3"},
       {"open ok", "claim ok", "rdata ok 00", "rcontrol ok 0c", "reads ok*1 EIO*2"}},
      {"device vanishes after four reads", {{"FAKE_PARPORT_VANISH_AFTER", "4"}},
       {"open", "claim", "reads:6", "rdata", "release", "getmode", "close", "open"},
       {"open ok", "claim ok", "reads ok*4 ENODEV*2", "rdata ENODEV 00", "release ENODEV",
        "getmode ENODEV -1", "close ok", "open ENOENT"}},
      {"device gone from the start", {{"FAKE_PARPORT_VANISH_AFTER", "0"}}, {"open"}, {"open ENOENT"}},
      {"device absent", {{"FAKE_PARPORT_ABSENT", "1"}}, {"open", "openat"}, {"open ENOENT", "openat ENOENT"}},
      {"absent set to 0", {{"FAKE_PARPORT_ABSENT", "0"}}, {"open"}, {"open ok"}},
      // Another device holds the port. The driver's claim sleeps until it lets go; only a signal
      // ends that sleep early, and the descriptor it leaves on the port's wait list cannot claim
      // again. The kernel names the holder, and this process's device once it holds the port.
      {"no holder: the kernel names none, then ours", {}, {"open", "active", "claim", "active", "release", "active"},
       {"open ok", "active ok none", "claim ok", "active ok ppdev0", "release ok", "active ok none"}},
      {"held for good: only a signal ends the claim", {{"FAKE_PARPORT_HOLDER", "ppdev0"}},
       {"open", "active", "claimwait:50", "claim", "status", "close", "open", "claimwait:50", "close"},
       {"open ok", "active ok ppdev0", "claimwait EINTR", "claim EINVAL", "status EINVAL 00", "close ok",
        "open ok", "claimwait EINTR", "close ok"}},
      {"the holder lets go: the claim waits and gets the port",
       {{"FAKE_PARPORT_HOLDER", "lp"}, {"FAKE_PARPORT_HOLD_MS", "150"}},
       {"open", "active", "claimwait:5000", "active", "reads:2", "close"},
       {"open ok", "active ok lp", "claimwait ok", "active ok ppdev0", "reads ok*2", "close ok"}},
      {"an exclusive claim beside another device fails at once", {{"FAKE_PARPORT_HOLDER", "lp"}},
       {"open", "excl", "claimwait:5000", "close"}, {"open ok", "excl ok", "claimwait ENXIO", "close ok"}},
  };
  for (const FaultCase& c : cases) {
    const ProbeRun run = Probe(c.settings, "/dev/parport0", c.steps);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.errors;
    EXPECT_EQ(run.lines, c.expected) << c.what;
  }
}

// A setting the fake does not understand ends the process before main: a mistyped fault must not
// quietly become a run without it.
TEST_F(FakeParport, RefusesSettingsItDoesNotUnderstand) {
  const std::pair<const char*, const char*> cases[] = {
      {"FAKE_PARPORT_FAIL_AFTER", "5x"},   {"FAKE_PARPORT_READ_NS", "-1"},
      {"FAKE_PARPORT_CLAIM_ERRNO", "BUSY"}, {"FAKE_PARPORT_ABSENT", "yes"},
      {"FAKE_PARPORT_VANISH_AFTER", ""},    {"FAKE_PARPORT_LOG", "/nonexistent-dir/log"},
      {"FAKE_PARPORT_CONTROL", "soft"},     {"FAKE_PARPORT_TRACE", "/nonexistent-dir/trace"},
      {"FAKE_PARPORT_TRACE_LIMIT", "0"},    {"FAKE_PARPORT_TRACE_LIMIT", "2000000000"},
      {"FAKE_PARPORT_HOLD_MS", "100"},      {"FAKE_PARPORT_HOLDER", "a-name-longer-than-thirty-one-bytes"},
  };
  for (const auto& [name, value] : cases) {
    const ProbeRun run = Probe({{name, value}}, "/dev/parport0", {"open"});
    EXPECT_EQ(run.status, 2) << name << "=" << value;
    EXPECT_TRUE(run.lines.empty()) << name << "=" << value;
    EXPECT_NE(run.errors.find(std::string("fake_parport: ")), std::string::npos) << run.errors;
  }
}

// --- the log ---------------------------------------------------------------------------------

// The log's lines with the descriptor's number as N and without the release's read figures (they
// depend on the machine's timing); `fds` collects the numbers.
Lines WithFdAsN(const Lines& lines, std::set<std::string>& fds) {
  Lines out;
  for (std::string line : lines) {
    if (const size_t figures = line.find(" spacing_ns="); line.starts_with("release ") && figures != std::string::npos)
      line.resize(figures);
    const size_t at = line.find(" fd=");
    if (at == std::string::npos) {
      out.push_back(line);
      continue;
    }
    const size_t end = std::min(line.find_first_not_of("0123456789", at + 4), line.size());
    fds.insert(line.substr(at + 4, end - at - 4));
    out.push_back(line.substr(0, at) + " fd=N" + line.substr(end));
  }
  return out;
}

// One line per event with the descriptor, so a test can tell a release from a close with the port
// still claimed and from a process that ended with the descriptor open.
TEST_F(FakeParport, LogsEveryClaimReleaseAndClose) {
  struct LogCase {
    std::map<std::string, std::string> settings;
    std::vector<std::string> steps;
    Lines expected;
  };
  const LogCase cases[] = {
      {{}, {"open", "claim", "release", "close"}, {"open fd=N", "claim fd=N", "release fd=N", "close fd=N"}},
      {{}, {"open", "claim", "close"}, {"open fd=N", "claim fd=N", "close fd=N claimed"}},
      {{}, {"open", "claim"}, {"open fd=N", "claim fd=N", "exit fd=N claimed"}},
      {{}, {"open"}, {"open fd=N", "exit fd=N open"}},
      {{{"FAKE_PARPORT_CLAIM_ERRNO", "EBUSY"}}, {"open", "claim", "close"},
       {"open fd=N", "claim-refused fd=N EBUSY", "close fd=N"}},
      {{{"FAKE_PARPORT_HOLDER", "ppdev0"}}, {"open", "claimwait:20", "claim", "close"},
       {"open fd=N", "claim-wait fd=N", "claim-interrupted fd=N", "claim-after-interrupt fd=N", "close fd=N"}},
      // Held for half a second from the library's load: the probe's claim comes well before that also
      // on a machine busy with the whole suite (50 ms was once not enough under clang's -j15).
      {{{"FAKE_PARPORT_HOLDER", "lp"}, {"FAKE_PARPORT_HOLD_MS", "500"}}, {"open", "claimwait:5000", "close"},
       {"open fd=N", "claim-wait fd=N", "claim fd=N", "close fd=N claimed"}},
      {{{"FAKE_PARPORT_FAIL_AFTER", "2"}}, {"open", "claim", "reads:4", "release", "close"},
       {"open fd=N", "claim fd=N", "read-failed fd=N EIO", "release fd=N", "close fd=N"}},
      {{{"FAKE_PARPORT_VANISH_AFTER", "2"}}, {"open", "claim", "reads:3", "close", "open"},
       {"open fd=N", "claim fd=N", "vanish fd=N", "close fd=N claimed", "open-refused ENOENT"}},
  };
  for (const LogCase& c : cases) {
    std::remove(Path("log").c_str());
    std::map<std::string, std::string> settings = c.settings;
    settings["FAKE_PARPORT_LOG"] = Path("log");
    const ProbeRun run = Probe(settings, "/dev/parport0", c.steps);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::set<std::string> fds;
    EXPECT_EQ(WithFdAsN(ReadLines(Path("log")), fds), c.expected);
    EXPECT_EQ(fds.size(), 1u) << "every line names the one descriptor";
  }
}

// The release line's figures, against the trace of the same reads: the mean spacing of the reads
// within captures (less than four read costs and 20 us apart), and the same with the reads the
// machine held up: a pause of 2 ms between reads counts there, and so does one of 60 ms between two
// runs of reads (a capture held up that long), while the reads at an idle window's pace (one alone
// every 60 ms here) count nowhere.
TEST_F(FakeParport, TheReleaseTellsTheTimePerReadWithAndWithoutHoldUps) {
  std::remove(Path("log").c_str());
  const ProbeRun run = Probe({{"FAKE_PARPORT_LOG", Path("log")}, {"FAKE_PARPORT_READ_NS", "2000"},
                              {"FAKE_PARPORT_TRACE", Path("trace")}},
                             "/dev/parport0",
                             {"open", "claim", "reads:100", "pause:2000", "reads:100", "pause:60000", "reads:100",
                              "pause:60000", "reads:1", "pause:60000", "reads:1", "pause:60000", "reads:100",
                              "release", "close"});
  ASSERT_EQ(run.status, 0) << run.errors;
  double spacing = 0, heldUp = 0;
  unsigned long long reads = 0;
  for (const std::string& line : ReadLines(Path("log"))) {
    if (!line.starts_with("release ")) continue;
    ASSERT_EQ(std::sscanf(line.c_str(), "release fd=%*d spacing_ns=%lf reads=%llu held_up_ns=%lf", &spacing, &reads,
                          &heldUp),
              3)
        << line;
  }
  std::string header;
  std::vector<uint64_t> gaps;
  uint64_t previous = 0;
  for (const TraceLine& line : ReadTrace(Path("trace"), header)) {
    if (line.what != "s") continue;
    if (previous != 0) gaps.push_back(line.ns - previous);
    previous = line.ns;
  }
  constexpr uint64_t kClose = 4 * 2000 + 20000, kHeldUp = 50000000, kRun = 16;
  const auto closeRunAt = [&](size_t from, size_t to) {
    if (to > gaps.size()) return false;
    return std::all_of(gaps.begin() + static_cast<std::ptrdiff_t>(from), gaps.begin() + static_cast<std::ptrdiff_t>(to),
                       [](uint64_t g) { return g < kClose; });
  };
  uint64_t shortSum = 0, shortCount = 0, heldSum = 0, heldCount = 0, longHeld = 0, longAlone = 0;
  for (size_t i = 0; i < gaps.size(); ++i) {
    const uint64_t gap = gaps[i];
    if (gap < kClose) shortSum += gap, ++shortCount;
    const bool withinCapture = i >= kRun && closeRunAt(i - kRun, i) && closeRunAt(i + 1, i + 1 + kRun);
    if (gap < kHeldUp || withinCapture) heldSum += gap, ++heldCount;
    if (gap >= kHeldUp) ++(withinCapture ? longHeld : longAlone);
  }
  ASSERT_GE(heldCount, 390u);
  EXPECT_GE(longHeld, 1u) << "the pause of 60 ms between two runs";
  EXPECT_GE(longAlone, 3u) << "the pauses around the reads alone";
  EXPECT_EQ(reads, shortCount);
  EXPECT_NEAR(spacing, static_cast<double>(shortSum) / static_cast<double>(shortCount), 0.0015);
  EXPECT_NEAR(heldUp, static_cast<double>(heldSum) / static_cast<double>(heldCount), 0.0015);
  EXPECT_GT(heldUp, spacing);
}

}  // namespace
