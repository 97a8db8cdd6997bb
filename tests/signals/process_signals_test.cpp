// The process's one signal policy. SIGTERM, SIGINT, SIGHUP and SIGQUIT are noted, not obeyed on
// the spot: the window ends at the host's next service with 128 + the signal's number and a write
// in progress is never cut short; a second signal before that ends the process at once, removing
// the temporary files being written, except while a finished file is put in place: then it waits
// until that is done. The other signals that end a process end it at once the same way. SIGPIPE
// and SIGXFSZ become write errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "core/program_exit.h"
#include "core/stop_request.h"
#include "files/file_output.h"
#include "files/output_target.h"
#include "signals/process_signals.h"
#include "signals/temporary_file_list.h"
#include "host/headless_host.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// SIGQUIT's and SIGXCPU's ordinary action dumps core: not into the test's directory.
void NoCoreFile() {
  const struct rlimit none {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

class ProcessSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    // The children of the death tests fork right at their statement: they see this test's files.
    GTEST_FLAG_SET(death_test_style, "fast");
    InstallProcessSignals();
    ClearStopSignal();
  }
  void TearDown() override { ClearStopSignal(); }
};

TEST_F(ProcessSignals, EachEndsTheProgramAtTheNextServiceWith128PlusItsNumber) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}, {SIGQUIT, 131}};
  for (const auto& c : cases) {
    ClearStopSignal();
    HeadlessHost host;
    host.Service();  // nothing yet
    ASSERT_EQ(raise(c.signal), 0);
    // The process is still here (the signal's default action would have ended it) and has noted it.
    EXPECT_EQ(FirstStopSignal(), c.signal);
    try {
      host.Service();
      ADD_FAILURE() << "signal " << c.signal << ": the program went on";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, c.status);
      EXPECT_TRUE(exit.terminalText.empty());
    }
  }
}

TEST_F(ProcessSignals, NothingHappensBeforeTheServiceUnlessASecondSignalInsists) {
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(FirstStopSignal(), SIGHUP);
  // Asked again before any service: the signal's ordinary action, whichever of the four it is.
  for (const int second : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          NoCoreFile();
          ClearStopSignal();
          raise(SIGHUP);
          raise(second);
          std::exit(0);
        },
        ::testing::KilledBySignal(second), "")
        << second;
  }
  try {
    EndProgramOnStopSignal();
    ADD_FAILURE() << "no end";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 129);  // the first signal's
  }
}

// `signal` to this process from a helper process that ends before this returns; with `again`,
// once it was noted here, the same signal from the same helper once more after that pause.
void SignalFromAnotherProcess(int signal, std::optional<std::chrono::milliseconds> again = std::nullopt) {
  int noted[2];
  if (pipe(noted) != 0) std::exit(4);
  const pid_t target = getpid();
  const pid_t helper = fork();
  if (helper == 0) {
    kill(target, signal);
    char byte = 0;
    if (again && read(noted[0], &byte, 1) == 1) {
      std::this_thread::sleep_for(*again);
      kill(target, signal);
    }
    _exit(0);
  }
  while (FirstStopSignal() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (write(noted[1], "x", 1) != 1) std::exit(5);
  waitpid(helper, nullptr, 0);
  close(noted[0]);
  close(noted[1]);
}

// GNU timeout signals the process it runs and then the process group: one request, sent twice by
// one process. That echo ends nothing; the same signal from another process, or from the same one
// a second later, is a second request.
TEST_F(ProcessSignals, TheSameSignalTwiceFromOneProcessIsOneRequest) {
  EXPECT_EXIT(
      {
        SignalFromAnotherProcess(SIGINT, std::chrono::milliseconds(0));
        std::exit(FirstStopSignal() == SIGINT ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        SignalFromAnotherProcess(SIGTERM, std::chrono::milliseconds(1100));
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        SignalFromAnotherProcess(SIGINT);
        SignalFromAnotherProcess(SIGINT);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(ProcessSignals, WithoutASignalTheServiceGoesOn) {
  HeadlessHost host;
  EXPECT_NO_THROW(host.Service());
  EXPECT_NO_THROW(EndProgramOnStopSignal());
  EXPECT_EQ(FirstStopSignal(), 0);
}

// Ended at once in the middle of a long output: its temporary file goes with the process, the
// old file under the name stays as it was.
TEST_F(ProcessSignals, TheSecondSignalRemovesTheTemporaryFilesBeingWritten) {
  TempDirectory dir;
  WriteWholeFile("out.vcd", {'o', 'l', 'd'});
  EXPECT_EXIT(
      {
        Result<OutputTarget> target = OutputTarget::Open("out.vcd", std::nullopt);
        if (!target || !target->Write(std::vector<uint8_t>(1000, 'x')).ok()) std::exit(1);
        if (DirectoryNames().size() != 2) std::exit(2);  // the temporary file stands beside it
        raise(SIGINT);
        raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"out.vcd"});
  EXPECT_EQ(ReadWholeFile("out.vcd"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// Held: the work in the hold runs to its end, then the second signal takes its ordinary effect.
TEST_F(ProcessSignals, ASecondSignalWhileHeldWaitsUntilTheHoldEnds) {
  TempDirectory dir;
  EXPECT_EXIT(
      {
        raise(SIGTERM);
        {
          const HeldStopSignals outer;
          {
            const HeldStopSignals inner;
            raise(SIGHUP);
            WriteWholeFile("inner-done", {});
          }
          WriteWholeFile("outer-done", {});
        }
        WriteWholeFile("after-the-hold", {});
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"inner-done", "outer-done"}));
}

// A pipe whose reader has gone and the file size limit are answered by the write, for every writer.
TEST_F(ProcessSignals, ABrokenPipeAndTheFileSizeLimitAreWriteErrors) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(WriteAll(fds[1], std::vector<uint8_t>(10, 'x'), "pipe"), (Failure{Operation::WriteOutput, EPIPE, "pipe"}));
  close(fds[1]);

  TempDirectory dir;
  const int fd = open("big", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit low = saved;
  low.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &low);
  const Result<void> failure = WriteAll(fd, std::vector<uint8_t>(100, 'x'), "big");
  setrlimit(RLIMIT_FSIZE, &saved);
  close(fd);
  EXPECT_EQ(failure, (Failure{Operation::WriteOutput, EFBIG, "big"}));
}

// The wait for a FIFO's reader ends when one comes, or at a stop request.
TEST_F(ProcessSignals, TheWaitForAFifosReaderEndsWithAReaderOrAStopRequest) {
  TempDirectory dir;
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const fs::path pipePath = dir.path() / "pipe";
  {
    int reader = -1;
    std::thread comes([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reader = open(pipePath.c_str(), O_RDONLY);
    });
    Result<OutputTarget> target = OutputTarget::Open("pipe", std::nullopt);
    comes.join();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Write(std::vector<uint8_t>{'a', 'b'}), Result<void>());
    EXPECT_EQ(target->Commit(), Result<void>());
    char got[4] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 2);
    EXPECT_EQ(std::string(got, 2), "ab");
    close(reader);
  }
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGTERM);
  });
  const Result<OutputTarget> target = OutputTarget::Open("pipe", std::nullopt);
  stop.join();
  ASSERT_FALSE(target);
  EXPECT_EQ(target.WhatFailed(), (Failure{Operation::OpenOutput, EINTR, "pipe"}));
  EXPECT_EQ(FirstStopSignal(), SIGTERM);
}

// The other signals whose ordinary action ends a process end the program at once by it, as the
// first signal: the temporary file being written goes with it, the old file stays.
TEST_F(ProcessSignals, EverySignalThatEndsTheProgramRemovesTheTemporaryFilesFirst) {
  TempDirectory dir;
  WriteWholeFile("out.vcd", {'o', 'l', 'd'});
  const std::vector<int> ending = EndingSignals();
  for (const int signal : {SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU})
    EXPECT_NE(std::find(ending.begin(), ending.end(), signal), ending.end()) << signal;
  for (const int signal : ending) {
    EXPECT_EXIT(
        {
          NoCoreFile();
          Result<OutputTarget> target = OutputTarget::Open("out.vcd", std::nullopt);
          if (!target || !target->Write(std::vector<uint8_t>(1000, 'x')).ok()) std::exit(1);
          if (DirectoryNames().size() != 2) std::exit(2);
          raise(signal);
          std::exit(0);
        },
        ::testing::KilledBySignal(signal), "")
        << strsignal(signal);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"out.vcd"}) << strsignal(signal);
    EXPECT_EQ(ReadWholeFile("out.vcd"), (std::vector<uint8_t>{'o', 'l', 'd'})) << strsignal(signal);
    EXPECT_EQ(FirstStopSignal(), 0) << "no stop request";
  }
}

// Such a signal while a finished output is put in place waits until that is done.
TEST_F(ProcessSignals, ASignalThatEndsTheProgramWaitsForTheHold) {
  TempDirectory dir;
  for (const int signal : {SIGUSR1, SIGALRM}) {
    EXPECT_EXIT(
        {
          {
            const HeldStopSignals hold;
            raise(signal);
            WriteWholeFile("in-the-hold", {});
          }
          WriteWholeFile("after-the-hold", {});
          std::exit(0);
        },
        ::testing::KilledBySignal(signal), "")
        << strsignal(signal);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"in-the-hold"});
    fs::remove("in-the-hold");
  }
}

// A stop signal ignored at the start (nohup's SIGHUP, `trap '' INT`, a script's background job)
// neither stops nor ends the program, however often it comes.
TEST_F(ProcessSignals, AStopSignalIgnoredBeforeTheStartStaysIgnored) {
  for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          signal(stop, SIG_IGN);
          InstallProcessSignals();
          raise(stop);
          raise(stop);
          std::exit(FirstStopSignal() == 0 ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "")
        << strsignal(stop);
  }
}

// What the process was started with stays: a signal ignored then (`trap '' USR1`) ends nothing,
// and a handler that was there before the program's (a runtime's) keeps the signal.
TEST_F(ProcessSignals, ASignalIgnoredOrTakenBeforeTheStartKeepsThatAction) {
  EXPECT_EXIT(
      {
        signal(SIGUSR2, SIG_IGN);
        InstallProcessSignals();
        raise(SIGUSR2);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        static std::atomic<int> seen{0};
        struct sigaction own {};
        own.sa_handler = [](int) { seen.store(1); };
        sigemptyset(&own.sa_mask);
        // As a runtime's handler would be, before the program's are installed.
        struct sigaction ordinary {};
        ordinary.sa_handler = SIG_DFL;
        sigaction(SIGPROF, &ordinary, nullptr);
        sigaction(SIGPROF, &own, nullptr);
        InstallProcessSignals();
        raise(SIGPROF);
        std::exit(seen.load() == 1 ? 8 : 9);
      },
      ::testing::ExitedWithCode(8), "");
}

}  // namespace
