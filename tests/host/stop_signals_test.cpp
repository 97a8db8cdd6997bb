// SIGTERM, SIGINT and SIGHUP are noted, not obeyed on the spot: the program ends at the host's
// next service with 128 + the signal's number, and a write in progress is never cut short; a
// second signal before that service ends the process at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "core/program_exit.h"
#include "host/headless_host.h"
#include "host/stop_signals.h"

namespace {

class StopSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStopSignals();
    ClearStopSignal();
  }
  void TearDown() override { ClearStopSignal(); }
};

TEST_F(StopSignals, EachEndsTheProgramAtTheNextServiceWith128PlusItsNumber) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    ClearStopSignal();
    HeadlessHost host;
    host.Service();  // nothing yet
    ASSERT_EQ(raise(c.signal), 0);
    // The process is still here (the signal's default action would have ended it) and has noted it.
    EXPECT_EQ(StopSignalReceived(), c.signal);
    try {
      host.Service();
      ADD_FAILURE() << "signal " << c.signal << ": the program went on";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, c.status);
      EXPECT_TRUE(exit.terminalText.empty());
    }
  }
}

TEST_F(StopSignals, NothingHappensBeforeTheServiceUnlessASecondSignalInsists) {
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(StopSignalReceived(), SIGHUP);
  // Asked again before any service: the signal's ordinary action, whichever of the three it is.
  for (const int second : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          InstallStopSignals();  // the child's own state, whatever the death test's style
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

TEST_F(StopSignals, WithoutASignalTheServiceGoesOn) {
  HeadlessHost host;
  EXPECT_NO_THROW(host.Service());
  EXPECT_NO_THROW(EndProgramOnStopSignal());
  EXPECT_EQ(StopSignalReceived(), 0);
}

}  // namespace
