// The capture command run in this process, as the program runs it, on the signal generator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "core/failure_text.h"
#include "core/stop_request.h"
#include "signals/process_signals.h"
#include "ports/sampling_threads.h"
#include "ports/steady_clock.h"
#include "capture/recording_format.h"
#include "core/capture_layout.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

struct CommandRun {
  int status;
  std::string out, err;
};

CommandRun Command(std::vector<std::string> args) {
  args.insert(args.begin(), "lptanalyzer");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const std::optional<int> status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status.value_or(-1), out.str(), err.str()};
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The error output less the warning about lost samples: a machine too busy for the writer to keep
// up with the generator says so first, truly, and the rest must still be what it was.
std::string WithoutLossWarning(const std::string& err) {
  std::string kept;
  size_t from = 0;
  while (from < err.size()) {
    const size_t end = std::min(err.find('\n', from), err.size() - 1) + 1;
    const std::string line = err.substr(from, end - from);
    if (line.find(" Abtastwerte gingen verloren, die Ausgabe kam nicht nach") == std::string::npos) kept += line;
    from = end;
  }
  return kept;
}

// The line a capture starts with where this machine grants its sampling threads less than
// real-time priority with locked memory ("" where it grants both): this process's own threads are
// asked as the command asks for them, so the line is the one the command must print.
// The line of a capture whose two processors another analyser samples: on a machine of two, the
// test programs running beside this one decide whether it comes.
std::string WithoutProcessorsTaken(std::string err) {
  const std::string line =
      "lptanalyzer: " + FailureText(Failure{Operation::GrantRealtime, refusal::kProcessorsTaken, {}}) + "\n";
  if (const size_t at = err.find(line); at != std::string::npos) err.erase(at, line.size());
  return err;
}

const std::string& RealtimeLine() {
  static const std::string line = [] {
    SteadyClock clock;
    const Result<std::unique_ptr<SamplingThreads>> threads = SamplingThreads::Start(clock);
    if (!threads || (*threads)->Report().granted.ok()) return std::string();
    return WithoutProcessorsTaken("lptanalyzer: " + FailureText((*threads)->Report().granted.WhatFailed()) + "\n");
  }();
  return line;
}

TEST(CaptureCommand, WritesWhatWasAskedForOrSaysWhyNot) {
  TempDirectory dir;
  WriteWholeFile("old.vcd", {'o', 'l', 'd'});
  fs::create_directory("taken.vcd");
  const std::string kHint = "Hilfe: lptanalyzer --help\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;       // the first line of the standard output ("" for none)
    std::string err;       // the first line of the error output ("" for none)
    const char* file;      // what the output name holds afterwards: "vcd", "log", "csv", "old", or nullptr for nothing
  } cases[] = {
      {{"--capture", "a.vcd", "--port", "sim:0", "--samples", "100k", "--quiet"}, 0, "", "", "vcd"},
      {{"--capture", "b.vcd", "--port=sim:0", "--time", "20ms"}, 0, "b.vcd geschrieben: ", "", "vcd"},
      {{"--capture", "c.log", "--port", "sim"}, 0, "c.log geschrieben: 64.896 Abtastwerte in ", "", "log"},
      {{"--capture", "h.csv", "--port", "sim", "--time", "150ms"}, 0, "h.csv geschrieben: ", "", "csv"},
      {{"--capture", "old.vcd", "--port", "sim", "--trigger", "ack=0,busy_raw=0", "--timeout", "30ms"}, 3, "",
       "lptanalyzer: kein Trigger (ack=0,busy_raw=0) innerhalb von 30 ms; keine Datei geschrieben", "old"},
      {{"--capture", "d.vcd", "--port", "sim", "--trigger", "ack=0,busy_raw=0", "--timeout", "30ms"}, 3, "",
       "lptanalyzer: kein Trigger (ack=0,busy_raw=0) innerhalb von 30 ms; keine Datei geschrieben", nullptr},
      {{"--capture", "nodir/e.vcd", "--port", "sim:0"}, 1, "",
       "lptanalyzer: nodir/e.vcd: kann nicht geschrieben werden: Verzeichnis nicht gefunden", nullptr},
      {{"--capture", "taken.vcd", "--port", "sim:0"}, 1, "",
       "lptanalyzer: taken.vcd: kann nicht geschrieben werden: ist ein Verzeichnis", nullptr},
      {{"--capture", "f.vcd", "--port", "parport"}, 2, "",
       "lptanalyzer: --port: „parport“ ist keine Eingabequelle (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, "
       "/dev/parportN, io:0xADRESSE)",
       nullptr},
      {{"--capture", "g.vcd", "--samples", "0"}, 2, "",
       "lptanalyzer: --samples: „0“ ist keine Anzahl (ab 1, ganze Zahl, mit k = 1.000 oder M = 1.000.000, z. B. 100M)",
       nullptr},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandRun r = Command(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    }
    // A capture that sampled starts with the machine's line about real-time priority, unless
    // --quiet; one that failed before it sampled has none.
    const bool quiet = std::find(c.args.begin(), c.args.end(), "--quiet") != c.args.end();
    const bool sampled = c.status == 0 || c.status == 3;
    const std::string& realtime = sampled && !quiet ? RealtimeLine() : std::string();
    const std::string said = WithoutProcessorsTaken(r.err);
    EXPECT_EQ(said.substr(0, realtime.size()), realtime);
    const std::string err = said.substr(realtime.size());
    EXPECT_EQ(err.find("Echtzeit"), std::string::npos) << "no other line about real-time priority";
    // The unpaced generator outruns a writer held up by a busy machine: then the capture says how
    // many samples it lost, and where the output holds them, so does the dump.
    const bool lostInTheDump = err.find(" Abtastwerte gingen verloren, die Ausgabe kam nicht nach (in der Datei am "
                                        "Ende vermerkt)\n") != std::string::npos;
    EXPECT_EQ(FirstLine(WithoutLossWarning(err)), c.err);
    EXPECT_EQ(r.err.find(kHint) != std::string::npos, c.status == 2);
    const std::string name = c.args[1];
    const std::string file = c.file ? c.file : "";
    if (file == "vcd") {
      const std::string vcd = Text(name);
      EXPECT_EQ(vcd.rfind("$date\n", 0), 0u);
      EXPECT_NE(vcd.find("$enddefinitions $end\n#0\n$dumpvars\n"), std::string::npos);
      EXPECT_EQ(vcd.find(" samples lost in all\n") != std::string::npos, lostInTheDump) << "the dump tells the loss";
    } else if (file == "log") {
      std::vector<uint8_t> image(kCaptureImageBytes);
      const std::vector<uint8_t> bytes = ReadWholeFile(name);
      EXPECT_EQ(bytes.size(), kRecordingFileBytes);
      EXPECT_EQ(DecodeRecording(bytes, image.data()), 0);
    } else if (file == "csv") {
      // The header, then the generator's burst (150 ms hold at least one): rows of its changes.
      std::istringstream rows(Text(name));
      std::string row;
      ASSERT_TRUE(std::getline(rows, row));
      EXPECT_EQ(row, "time_s,select,paper_end,ack,busy_raw");
      size_t count = 0;
      while (std::getline(rows, row)) {
        ++count;
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), 4) << row;
      }
      EXPECT_GT(count, 100u) << "the serial text of a burst alone changes select far more often";
    } else if (file == "old") {
      EXPECT_EQ(Text(name), "old") << "replaced only by a complete file";
    } else if (name != "taken.vcd") {
      EXPECT_FALSE(fs::exists(name));
    }
    for (const std::string& n : DirectoryNames()) EXPECT_NE(n[0], '.') << "a temporary file was left: " << n;
  }
}

TEST(CaptureCommand, AFileSizeLimitLeavesTheOldFileAndNoTemporaryOne) {
  TempDirectory dir;
  WriteWholeFile("big.vcd", {'o', 'l', 'd'});
  CommandRun r;
  {
    FileSizeLimit limit(2000);
    r = Command({"--capture", "big.vcd", "--port", "sim:0", "--samples", "10M", "--quiet"});
  }
  EXPECT_EQ(r.status, 1);
  // The last word; a machine too busy for the writer to keep up with the unpaced generator has a
  // line about the samples it lost before it.
  const std::string said = r.err.substr(0, r.err.size() - 1);
  EXPECT_EQ(said.substr(said.rfind('\n') + 1), "lptanalyzer: big.vcd: kann nicht geschrieben werden: "
                                                 "Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)")
      << r.err;
  EXPECT_EQ(Text("big.vcd"), "old");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"big.vcd"});
}

// Each stop signal ends the capture as Ctrl-C does, with a complete file: status 128 + its number
// when a count was asked for, 0 when it was to run until interrupted. Interrupted before the
// trigger, or while waiting for a FIFO's reader, nothing is written. The process's signal policy
// is the program's (main installs it).
TEST(CaptureCommand, AStopSignalEndsTheCaptureWithACompleteFileOrNone) {
  TempDirectory dir;
  InstallProcessSignals();
  ASSERT_EQ(mkfifo("lonely.vcd", 0644), 0);
  struct Case {
    int signal;
    std::vector<std::string> args;
    int status;
    bool file;        // a complete dump under the name
    std::string err;  // the first line of the error output
  } cases[] = {
      {SIGINT, {"--capture", "count.vcd", "--port", "sim", "--samples", "100M", "--quiet"}, 130, true, ""},
      {SIGTERM, {"--capture", "term.vcd", "--port", "sim", "--samples", "100M", "--quiet"}, 143, true, ""},
      {SIGHUP, {"--capture", "hup.vcd", "--port", "sim", "--time", "10min", "--quiet"}, 129, true, ""},
      {SIGINT, {"--capture", "open.vcd", "--port", "sim", "--continuous", "--quiet"}, 0, true, ""},
      {SIGHUP, {"--capture", "open-hup.vcd", "--port", "sim", "--continuous", "--quiet"}, 0, true, ""},
      {SIGTERM, {"--capture", "waiting.vcd", "--port", "sim", "--trigger", "ack=0,busy_raw=0", "--quiet"}, 143, false,
       "lptanalyzer: abgebrochen, bevor der Trigger kam; keine Datei geschrieben"},
      {SIGHUP, {"--capture", "lonely.vcd", "--port", "sim", "--quiet"}, 129, false,
       "lptanalyzer: lonely.vcd: abgebrochen, während auf einen Leser gewartet wurde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ClearStopSignal();
    std::thread interrupt([signal = c.signal] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(getpid(), signal);
    });
    const CommandRun r = Command(c.args);
    interrupt.join();
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(FirstLine(WithoutLossWarning(r.err)), c.err) << r.err;
    for (const std::string& n : DirectoryNames()) EXPECT_NE(n[0], '.') << "a temporary file was left: " << n;
    if (!c.file) {
      EXPECT_EQ(fs::exists(c.args[1]), c.args[1] == "lonely.vcd");
      continue;
    }
    const std::string vcd = Text(c.args[1]);
    // About 300 ms at 2 us a sample: the dump holds the samples taken and says why it ends.
    EXPECT_NE(vcd.find("   interrupted: the capture was ended early after "), std::string::npos);
    EXPECT_TRUE(vcd.ends_with("\n$end\n")) << "the closing comment is complete";
    const size_t lastStamp = vcd.rfind("\n#");
    ASSERT_NE(lastStamp, std::string::npos);
    EXPECT_GT(std::stoll(vcd.substr(lastStamp + 2)), 100000) << "more than 100 ms of samples (1 us a unit)";
  }
  ClearStopSignal();
}

// A stop signal before the first sample (a busy machine can take that long to start sampling)
// leaves nothing, and the message names what was not there yet: the trigger, or without one the
// first sample.
TEST(CaptureCommand, AStopSignalBeforeTheOutputBeganWritesNothingAndSaysWhatWasMissing) {
  TempDirectory dir;
  InstallProcessSignals();
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--capture", "early.vcd", "--port", "sim", "--quiet"},
       "lptanalyzer: abgebrochen vor dem ersten Abtastwert; keine Datei geschrieben"},
      {{"--capture", "early.vcd", "--port", "sim", "--trigger", "busy_raw=r", "--quiet"},
       "lptanalyzer: abgebrochen, bevor der Trigger kam; keine Datei geschrieben"},
  };
  for (const auto& c : cases) {
    ClearStopSignal();
    ASSERT_TRUE(NoteStopSignal(SIGTERM));
    const CommandRun r = Command(c.args);
    EXPECT_EQ(r.status, 143) << r.err;
    EXPECT_EQ(FirstLine(WithoutLossWarning(r.err)), c.err);
    EXPECT_TRUE(DirectoryNames().empty()) << "nothing written, no temporary file left";
  }
  ClearStopSignal();
}

// The input of --vcd is never its own output, and what is no file is not waited for.
TEST(CaptureCommand, VcdNeverOverwritesItsInputNorWaitsForOne) {
  TempDirectory dir;
  ASSERT_EQ(Command({"--capture", "same.log", "--port", "sim", "--quiet"}).status, 0);
  const std::vector<uint8_t> recording = ReadWholeFile("same.log");
  WriteWholeFile("rec.vcd", recording);
  ASSERT_EQ(mkfifo("pipe.log", 0644), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--vcd", "same.log", "same.log"}, 1, "lptanalyzer: same.log: ist die Eingabe selbst; sie wird nicht überschrieben"},
      {{"--vcd", "rec.vcd"}, 1, "lptanalyzer: rec.vcd: ist die Eingabe selbst; sie wird nicht überschrieben"},
      {{"--vcd", "pipe.log"}, 1,
       "lptanalyzer: pipe.log: ist keine gewöhnliche Datei (eine FIFO, ein Gerät oder ein Socket)"},
      {{"--vcd", "same.log", "/dev/null"}, 0, ""},
  };
  for (const Case& c : cases) {
    const CommandRun r = Command(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(FirstLine(r.err), c.err) << c.args[1];
  }
  EXPECT_EQ(ReadWholeFile("same.log"), recording);
  EXPECT_EQ(ReadWholeFile("rec.vcd"), recording);
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null stays the device";
}

}  // namespace

namespace {
TEST(CaptureCommand, TheHelpListsEveryOptionAndStatus) {
  const CommandRun r = Command({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"lptanalyzer [--port QUELLE] [--format vcd|csv|sr]\n", "--capture AUSGABE", "--port QUELLE", "--samples N", "--time ZEIT", "--continuous",
                             "--trigger BED", "--pretrigger N", "--timeout ZEIT", "--format vcd|log", "--quiet", "--samplerate RATE", "--timescale EINHEIT",
                             "k = 1.000, M = 1.000.000", "select, paper_end,", "3 kein Trigger", "130 durch Strg-C",
                             "131 Strg-\\ (SIGQUIT)", "ADRESSE ist die Basis des Ports", "bei Basis + 1",
                             "--lines LEITUNGEN", "nstrobe    Stift  1, Steuerregister Bit 0 (invertiert)",
                             "d7         Stift  9, Datenregister Bit 7", "busy       Stift 11, Statusregister Bit 7 (invertiert)"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}
}  // namespace
