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
  const ProbeRun run = Probe({{"FAKE_PARPORT_READ_NS", "1370"}}, "/dev/parport0",
                             {"open", "pause:60000", "claim", "trace:40", "release"});
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_GE(run.lines.size(), 5u);
  ASSERT_EQ(run.lines[2], "claim ok");
  EXPECT_EQ(run.lines.back(), "release ok");
  unsigned long long reads = 0, claimNs = 0;
  ASSERT_EQ(std::sscanf(run.lines[3].c_str(), "trace ok %llu %llu", &reads, &claimNs), 2) << run.lines[3];
  ASSERT_EQ(run.lines.size(), reads + 5);

  std::set<unsigned> burstLevels;
  for (size_t i = 4; i < 4 + reads; ++i) {
    unsigned long long before = 0, after = 0;
    unsigned status = 0;
    ASSERT_EQ(std::sscanf(run.lines[i].c_str(), "%llu %llu %x", &before, &after, &status), 3) << run.lines[i];
    // Every level lasts at least half a bit time, far longer than this step: none is skipped.
    std::set<unsigned> possible;
    const uint64_t earliest = before > claimNs ? before - claimNs : 0;
    for (uint64_t t = earliest; t < after; t += 1000) possible.insert(SignalGenerator::LevelAt(t));
    possible.insert(SignalGenerator::LevelAt(after));
    ASSERT_TRUE(possible.count(status)) << "read " << i - 4 << " between " << earliest << " and " << after
                                        << " ns after the claim gave " << std::hex << status;
    if (status & SignalGenerator::kBurstBit) burstLevels.insert(status);
  }
  // The trace holds the burst with its text: Select both high and low while Busy is high.
  EXPECT_TRUE(burstLevels.count(SignalGenerator::kRest | SignalGenerator::kBurstBit));
  EXPECT_TRUE(burstLevels.count((SignalGenerator::kRest & ~SignalGenerator::kSerialBit) | SignalGenerator::kBurstBit));
}

// Reads back to back take at least the read cost each, and so does a read after a pause of 5 ms
// or of 0.3 ms: the pacing must not make them free. Only lower bounds: a busy machine may make any
// read longer.
TEST_F(FakeParport, EachStatusReadTakesAtLeastTheReadCost) {
  for (const uint64_t cost : {1370u, 5000u, 40000u}) {
    const ProbeRun run = Probe({{"FAKE_PARPORT_READ_NS", std::to_string(cost)}}, "/dev/parport0",
                               {"open", "claim", "timed:2000", "pause:5000", "timed:1", "pause:300", "timed:1"});
    ASSERT_EQ(run.lines.size(), 7u) << run.errors;
    for (const size_t line : {2u, 4u, 6u}) {
      unsigned long long meanNs = 0;
      ASSERT_EQ(std::sscanf(run.lines[line].c_str(), "timed ok %llu", &meanNs), 1) << run.lines[line];
      EXPECT_GE(meanNs, cost) << "step " << line << ": mean ns a read at a cost of " << cost;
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
      {"reads fail at once with a chosen errno",
       {{"FAKE_PARPORT_FAIL_AFTER", "0"}, {"FAKE_PARPORT_FAIL_ERRNO", "ETIMEDOUT"}},
       {"open", "claim", "reads:3", "rdata:", "release"},
       {"open ok", "claim ok", "reads ETIMEDOUT*3", "rdata ok 00", "release ok"}},
      {"device vanishes after four reads", {{"FAKE_PARPORT_VANISH_AFTER", "4"}},
       {"open", "claim", "reads:6", "rdata", "release", "getmode", "close", "open"},
       {"open ok", "claim ok", "reads ok*4 ENODEV*2", "rdata ENODEV 00", "release ENODEV",
        "getmode ENODEV -1", "close ok", "open ENOENT"}},
      {"device gone from the start", {{"FAKE_PARPORT_VANISH_AFTER", "0"}}, {"open"}, {"open ENOENT"}},
      {"device absent", {{"FAKE_PARPORT_ABSENT", "1"}}, {"open", "openat"}, {"open ENOENT", "openat ENOENT"}},
      {"absent set to 0", {{"FAKE_PARPORT_ABSENT", "0"}}, {"open"}, {"open ok"}},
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

}  // namespace
