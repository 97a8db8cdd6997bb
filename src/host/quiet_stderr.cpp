/*
 * Points file descriptor 2 itself at /dev/null for an object's lifetime, so that output written
 * past the C and C++ streams is diverted too.
 */
#include "host/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

bool LibraryChatterWanted() {
  const char* setting = std::getenv("LPTANALYZER_DEBUG");
  return setting && *setting;
}

QuietStderr::QuietStderr() {
  if (LibraryChatterWanted()) return;
  // What the program wrote itself before reaches the terminal first.
  std::cerr.flush();
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ >= 0 && dup2(null, STDERR_FILENO) < 0) {
    close(saved_);
    saved_ = -1;
  }
  close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  // Text still in the stdio buffer must go out before the descriptor is switched back.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}
