// The libraries' chatter kept off the terminal while a subsystem starts, unless LPTANALYZER_DEBUG.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/quiet_stderr.h"
#include "support/temp_directory.h"

namespace {

// Standard error goes to a file while the object lives; Text() is what reached it.
class CapturedStderr {
 public:
  // Flushing first sends text still buffered to the old target, not into the file. The file name
  // is relative, so a TempDirectory must be declared before this object; it is then also destroyed
  // after it, once standard error is back.
  CapturedStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CapturedStderr() { Restore(); }
  std::string Text() {
    Restore();
    const auto bytes = ReadWholeFile("stderr.txt");
    return {bytes.begin(), bytes.end()};
  }

 private:
  // Runs at most once: Text() restores before it reads, and the destructor then finds saved_ at -1
  // and does nothing.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
};

// Writes straight to the descriptor, past stdio, as a library may do; the odd cast only quiets the
// warning about an unused result.
void Say(const char* text) { (void)!write(STDERR_FILENO, text, std::char_traits<char>::length(text)); }

TEST(QuietStderr, WhatLibrariesWriteMeanwhileIsDroppedAndLaterOutputShowsAgain) {
  TempDirectory dir;
  unsetenv("LPTANALYZER_DEBUG");
  CapturedStderr captured;
  Say("before\n");
  {
    QuietStderr quiet;
    Say("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n");
    // The same silence must hold for text that comes through stdio.
    std::fputs("error: XDG_RUNTIME_DIR is invalid or not set in the environment.\n", stderr);
  }
  Say("after\n");
  EXPECT_EQ(captured.Text(), "before\nafter\n");
}

TEST(QuietStderr, LptanalyzerDebugLetsEverythingThrough) {
  TempDirectory dir;
  const struct {
    const char* setting;
    bool shown;
  } cases[] = {{"1", true}, {"yes", true}, {"", false}};
  // A variable that is set but empty counts as unset. Each row truncates stderr.txt, so no earlier
  // chatter is counted.
  for (const auto& c : cases) {
    setenv("LPTANALYZER_DEBUG", c.setting, 1);
    EXPECT_EQ(LibraryChatterWanted(), c.shown) << c.setting;
    CapturedStderr captured;
    {
      QuietStderr quiet;
      Say("chatter\n");
    }
    EXPECT_EQ(captured.Text(), c.shown ? "chatter\n" : "") << c.setting;
  }
  unsetenv("LPTANALYZER_DEBUG");
}

}  // namespace
